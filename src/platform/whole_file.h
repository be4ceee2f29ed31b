// whole_file.h - reading and writing a whole file in one call, for the host classes that load and save texts.
//
// Paths are file-system paths as the OS takes them (UTF-8 on Linux); callers convert from the engine's CP932. A
// path holding a NUL byte names no file: both calls refuse it rather than use the part before the NUL.
// Both calls report every failure: a file that cannot be opened, a read error, a write that stops short (a full
// disk, a device that takes nothing), or an error the OS only reports when the file is closed. Nothing is ever
// lost silently.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The largest file ReadWholeFile takes: the engine's strings count their bytes in 32 bits.
inline constexpr size_t kMaxWholeFileBytes = 0x7FFFFFFF;

// Reads every byte of the file into content. False, with content untouched, when the file cannot be opened or
// read, is a folder, or is larger than kMaxWholeFileBytes.
bool ReadWholeFile(const std::string& path, std::string& content);

// Replaces the file's content by content (see TReplacingFile: the old content stays whole until the new one is
// complete on disk; a read-only file is refused). False when the file cannot be written, when any byte cannot be
// written, or when flushing or closing it fails; the old file is then unchanged.
bool WriteWholeFile(const std::string& path, std::string_view content);
