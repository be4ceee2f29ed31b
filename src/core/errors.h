// errors.h - the engine's exceptions: script errors, control flow, and the platform errors scripts cannot catch.
//
// Two separate families. EJException and its descendants are the engine's own: control flow (break, continue,
// return, exit, abort) and script errors (EJRuntimeError: an error-kind name, a message and a value), which
// try/catch in scripts catches. EPlatformError and its descendants stand for faults of the platform under the
// engine (range and overflow checks, list indexes, the hash tables' missing-key check): scripts never catch them,
// and they end the run and reach the host. Keeping them outside EJException makes that impossible to get wrong.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "core/value.h"
#include "platform/stack.h"

// ---- The engine's family ----

class EJException : public std::exception
{
public:
    EJException(std::string error_type, std::string message)
        : ErrorType(std::move(error_type)), Message(std::move(message))
    {
    }
    const char* what() const noexcept override { return Message.c_str(); }

    std::string ErrorType; // the error-kind name; empty for control flow
    std::string Message;
};

class EJAbort : public EJException
{
public:
    EJAbort() : EJException("", "script abort") {}
};

class EJStatement : public EJException
{
public:
    using EJException::EJException;
};

class EJBreak : public EJStatement
{
public:
    EJBreak() : EJStatement("", "break") {}
};

class EJContinue : public EJStatement
{
public:
    EJContinue() : EJStatement("", "continue") {}
};

class EJReturn : public EJStatement
{
public:
    explicit EJReturn(TJValue value) : EJStatement("", "return"), Value(std::move(value)) {}
    TJValue Value;
};

class EJExit : public EJStatement
{
public:
    explicit EJExit(int32_t exit_code) : EJStatement("", "exit"), ExitCode(exit_code) {}
    int32_t ExitCode;
};

// The run ran out of stack: a script, or a value that contains itself many levels deep, recursed too far. Not a
// script error, so try/catch never catches it (finally clauses still run); the run reports it and ends.
class EJStackOverflow : public EJException
{
public:
    EJStackOverflow() : EJException("EStackOverflow", "script recursion too deep") {}
};

class EJError : public EJException
{
public:
    using EJException::EJException;
};

// Base of the errors scripts catch. The value is a copy of the given one, or vtNull.
class EJRuntimeError : public EJError
{
public:
    EJRuntimeError(std::string error_type, std::string message)
        : EJError(std::move(error_type), std::move(message)), Value(TJValue::Null())
    {
    }
    EJRuntimeError(std::string error_type, TJValue value, std::string message)
        : EJError(std::move(error_type), std::move(message)), Value(std::move(value))
    {
    }
    TJValue Value;
};

class EJThrow : public EJRuntimeError
{
public:
    using EJRuntimeError::EJRuntimeError;
};

class EJSyntaxError : public EJRuntimeError
{
public:
    EJSyntaxError(int32_t line, std::string message)
        : EJRuntimeError("ESyntaxError", std::move(message)), Line(line)
    {
    }
    EJSyntaxError(int32_t line, TJValue value, std::string message)
        : EJRuntimeError("ESyntaxError", std::move(value), std::move(message)), Line(line)
    {
    }
    int32_t Line;
};

// The error-kind names the engine and its library raise.
namespace ErrorKind {
inline constexpr const char* kTypeError = "ETypeError";
inline constexpr const char* kNameError = "ENameError";
inline constexpr const char* kKeyError = "EKeyError";
inline constexpr const char* kIndexError = "EIndexError";
inline constexpr const char* kSyntaxError = "ESyntaxError";
inline constexpr const char* kCallError = "ECallError";
inline constexpr const char* kActiveXError = "EActiveXError";
inline constexpr const char* kConvertError = "EConvertError";
inline constexpr const char* kThrow = "EThrow";
} // namespace ErrorKind

// Raises EJThrow with the kind, the message and a vtNull value.
[[noreturn]] void RaiseScriptError(const std::string& kind, const std::string& message);

// Native code that recurses through values (conversions of nested arrays and objects, comparisons, the syntax
// tree's walks) calls CheckNativeStack on the way down: it raises EJStackOverflow when the thread's stack left is
// below the engine's margin. The engine sets the limit of the thread it runs on; a thread that never ran an
// engine gets one on first use.
void SetNativeStackLimit(uintptr_t limit);
uintptr_t NativeStackLimit();
[[noreturn]] void RaiseStackOverflow();
inline void CheckNativeStack()
{
    if (StackPointer() < NativeStackLimit())
        RaiseStackOverflow();
}

// ---- The platform's family ----

class EPlatformError : public std::exception
{
public:
    explicit EPlatformError(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

// A number outside the range of its destination (a double too large for a 32-bit integer, ...).
class ERangeError : public EPlatformError
{
public:
    ERangeError() : EPlatformError("Range check error") {}
};

// Integer arithmetic that overflowed (negating the smallest integer, incrementing the largest, ...).
class EOverflowError : public EPlatformError
{
public:
    EOverflowError() : EPlatformError("Integer overflow") {}
};

// An index outside a list.
class EListIndexError : public EPlatformError
{
public:
    explicit EListIndexError(int32_t index);
    int32_t Index;
};

// The system could not give the memory an operation asked for. Every std::bad_alloc becomes this one at the
// engine's boundary, so the run ends with a report instead of the process aborting.
class EOutOfMemory : public EPlatformError
{
public:
    EOutOfMemory() : EPlatformError("Out of memory") {}
};

// A lookup of a missing key in a hash table that was told to raise.
class EHashTableError : public EPlatformError
{
public:
    explicit EHashTableError(std::string message) : EPlatformError(std::move(message)) {}
};
