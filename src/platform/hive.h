// hive.h - the file behind the registry stand-in: where it lives, and reading and changing it safely.
//
// The registry of this system is one INI-like text file (its key/value model is in host/registry_hive.h). Its
// place is $QV_REGISTRY_FILE when that is set (tests point it at a scratch file), else
// $XDG_CONFIG_HOME/quarvel/registry.ini, else ~/.config/quarvel/registry.ini.
//
// Several processes may use it at once. Every change is a read-modify-write done under an exclusive lock, and the
// new text replaces the file atomically (a temporary file beside it, flushed, then renamed over it), so a reader
// sees either the old or the new text and two writers never lose each other's changes. The lock is taken on a
// separate "<file>.lock": the file itself is replaced by every write, so a lock on it would guard an inode
// that no longer has the name. The lock is an open-file-description lock, so two threads of one process exclude
// each other as two processes do, and the system releases it when its holder dies: a crashed writer never blocks
// the others.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The hive file's path (UTF-8), from the environment as above.
std::string HivePath();

// The file's text, read under a shared lock; a missing file reads as "". False with error set on failure.
bool ReadHive(const std::string& path, std::string& text, std::string& error);

// Reads the text under an exclusive lock and hands it to edit; when edit returns true the changed text replaces
// the file atomically. Creates the file's folder when missing; a new hive is readable by its owner only. False with error set when the file could not be
// read or written (a false from edit is not an error).
bool UpdateHive(const std::string& path, const std::function<bool(std::string& text)>& edit, std::string& error);

// Replaces the file at path (UTF-8) by bytes atomically: a temporary file in the same folder is written, flushed
// and renamed over it. An existing file keeps its permission bits; a new one gets those of a new file under the
// umask, or only the owner's when private_file is set. A symbolic link is followed, so the link stays and its
// target is replaced. False with error set when anything fails (the old file is then unchanged).
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, std::string& error,
                           bool private_file = false);

