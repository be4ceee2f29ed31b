// fuzz_ini.cpp - fuzz target: the INI reader and writer (Ini files and the registry stand-in's hive) over arbitrary
// bytes, with the invariants that hold for any input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "util/ini_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (TIniText::TFold fold : {TIniText::TFold::kCp932, TIniText::TFold::kAscii}) {
        TIniText ini(fold);
        ini.Parse(text);
        std::string written = ini.Serialize();

        // Written text reads back as the same text: the writer only normalises line ends.
        TIniText again(fold);
        again.Parse(written);
        FUZZ_CHECK(again.Serialize() == written);
        FUZZ_CHECK(again.SectionNames() == ini.SectionNames());

        // Every listed name is found again.
        std::vector<std::string> sections = ini.SectionNames();
        for (const std::string& section : sections) {
            FUZZ_CHECK(ini.SectionExists(section));
            std::vector<std::string> keys;
            FUZZ_CHECK(ini.KeyNames(section, keys));
            for (const std::string& key : keys) {
                std::string value;
                FUZZ_CHECK(ini.Read(section, key, value));
            }
        }

        // A change the format can hold survives writing and reading; one it cannot hold changes nothing.
        std::string section = sections.empty() ? "s" : sections.front();
        if (TIniText::CanHold(section, "fuzz key", "v")) {
            FUZZ_CHECK(ini.Write(section, "fuzz key", "v"));
            TIniText changed(fold);
            changed.Parse(ini.Serialize());
            std::string value;
            FUZZ_CHECK(changed.Read(section, "FUZZ KEY", value) && value == "v");
            FUZZ_CHECK(changed.DeleteKey(section, "fuzz key"));
        } else {
            FUZZ_CHECK(!ini.Write(section, "fuzz key", "v"));
            FUZZ_CHECK(ini.Serialize() == written);
        }
        ini.EraseSection(section);
        FUZZ_CHECK(!ini.SectionExists(section));
    }
    return 0;
}
