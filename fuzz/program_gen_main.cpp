// program_gen_main.cpp - program_gen, the program generator on the command line.
//
//   program_gen [--known] [--sjis] --decode FILE
//                                prints the program a fuzz_program input stands for
//   program_gen [--known] [--sjis] [--seed N] [--count K] [--bytes B] --out DIR
//                                writes K programs made from B random bytes each (default 1024) to DIR/prog-S-N.qvs
//   program_gen --known-faults   lists what --known lets in
// Programs are written as UTF-8, as script files are kept, and qvs converts them back; --sjis writes the engine's
// CP932 instead (for fuzz_script inputs). --known lets in the constructs that meet known faults.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "program_gen.h"

namespace {

int Usage()
{
    std::fputs("usage: program_gen [--known] [--sjis] --decode FILE\n"
               "       program_gen [--known] [--sjis] [--seed N] [--count K] [--bytes B] --out DIR\n"
               "       program_gen --known-faults\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    TProgramOptions options;
    bool sjis = false;
    std::string decode, out;
    unsigned long long seed = 1;
    int count = 100;
    size_t bytes = 1024;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--known") {
            options.AvoidKnownFaults = false;
        } else if (a == "--sjis") {
            sjis = true;
        } else if (a == "--known-faults") {
            std::fputs(KnownFaultList().c_str(), stdout);
            return 0;
        } else if (a == "--decode" && has_value) {
            decode = argv[++i];
        } else if (a == "--out" && has_value) {
            out = argv[++i];
        } else if (a == "--seed" && has_value) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--count" && has_value) {
            count = std::atoi(argv[++i]);
        } else if (a == "--bytes" && has_value) {
            bytes = static_cast<size_t>(std::atol(argv[++i]));
        } else {
            return Usage();
        }
    }

    if (!decode.empty()) {
        std::ifstream in(decode, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "program_gen: cannot read %s\n", decode.c_str());
            return 1;
        }
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TChoices choices(data.data(), data.size());
        std::string program = GenerateProgram(choices, options);
        std::cout << (sjis ? program : Cp932ToUtf8(program));
        return 0;
    }
    if (out.empty())
        return Usage();

    std::mt19937_64 random(seed);
    std::vector<uint8_t> data(bytes);
    for (int n = 0; n < count; ++n) {
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(random());
        TChoices choices(data.data(), data.size());
        std::string path = out + "/prog-" + std::to_string(seed) + "-" + std::to_string(n) + ".qvs";
        std::ofstream file(path, std::ios::binary);
        std::string program = GenerateProgram(choices, options);
        file << (sjis ? program : Cp932ToUtf8(program));
        if (!file) {
            std::fprintf(stderr, "program_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
