// program_gen.h - writes whole QVScript programs that drive the built-ins with awkward arguments.
//
// Random bytes go in, a program comes out: every decision of the generator (which statement, which method,
// which argument) takes the next bytes of the input, and a spent input answers 0 to every question, which
// always means the simplest choice. So a libFuzzer input is a program (fuzz_program.cpp), a mutation of the bytes
// is a change of the program, and program_gen --decode shows the program of an input.
//
// What the programs do:
//   - call the methods of Array, String, Number, Math and RegExp and the Global functions with edge values:
//     negative, huge, fractional, NaN, infinity, undefined, null, strings that look like numbers, objects,
//     arrays that contain themselves, nested arrays, format texts and number pictures;
//   - change the values a built-in is working on from the script it calls back: sort comparators and replace
//     callbacks that empty, grow or nest the array being sorted, or change the pattern being matched;
//   - use double-byte text mixed with ASCII at character counts around 32, 64, 128, 192 and 256 (the places where
//     per-character bookkeeping changes step), including characters whose second byte is "\" or a letter;
//   - run every statement inside try, so one error does not end the program.
// The programs end by themselves: loops have small fixed bounds and nothing recurses without end. Memory can
// still grow without bound (a length of 2^31, repeated doubling), so hosts need a heap budget.
//
// Known faults. Some constructs meet faults already known and being fixed elsewhere; with AvoidKnownFaults the
// generator leaves them out, so that a short run looks for new faults instead of finding the known ones again.
// kKnownFaults in program_gen.cpp lists them (none at present); an entry goes once its fault is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The decisions of the generator, read from a byte string.
class TChoices
{
public:
    TChoices(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    // A number below n (n >= 1): one byte of input for n up to 256, two above. 0 once the input is spent.
    uint32_t Below(uint32_t n);
    // True with roughly the given chance in percent; false once the input is spent.
    bool Percent(uint32_t percent) { return Below(100) >= 100 - percent; }
    bool Spent() const { return m_At >= m_Size; }

    template <class T, size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[Below(static_cast<uint32_t>(N))];
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

struct TProgramOptions {
    bool AvoidKnownFaults = true;
    int MaxStatements = 24;
};

// The program as CP932 text, as the engine reads it.
std::string GenerateProgram(TChoices& choices, const TProgramOptions& options = {});

// One line per known fault: what the generator leaves out, and why.
std::string KnownFaultList();
