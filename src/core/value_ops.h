// value_ops.h - the language's operators on values: arithmetic, shifts, bitwise, logical, relational, equality.
//
// These functions are the one place where the value rules of the language are decided; the evaluator and the
// constant folder of the syntax-tree factory call them with an operator code and one or two values. Operands of
// the wrong kind raise script errors (ENameError for undefined, ETypeError for functions, NaN and infinities);
// integer range faults raise platform errors; floating-point faults never escape and become infinities or NaN.
#pragma once

#include "core/value.h"

// The evaluator's operator codes: the expression kinds of the operator nodes, so a node's kind is its operator.
enum TJOperator : uint8_t {
    opNone = 0,
    opAdd = 2,
    opSub = 3,
    opDiv = 4,
    opMul = 5,
    opMod = 6,
    opAssign = 8,
    opMulAssign = 9,
    opDivAssign = 10,
    opAddAssign = 11,
    opSubAssign = 12,
    opModAssign = 13,
    opShlAssign = 14,
    opShrAssign = 15,
    opUShrAssign = 16,
    opAndAssign = 17,
    opXorAssign = 18,
    opOrAssign = 19,
    opPlus = 22,  // unary +
    opMinus = 23, // unary -
    opNot = 40,   // !
    opLogicalOr = 41,
    opLogicalOrFull = 42, // || evaluating both operands
    opLogicalAnd = 43,
    opLogicalAndFull = 44, // && evaluating both operands
    opShl = 45,
    opShr = 46,
    opUShr = 47,
    opLess = 48,
    opGreater = 49,
    opLessEqual = 50,
    opGreaterEqual = 51,
    opEqual = 52,
    opNotEqual = 53,
    opStrictEqual = 54,
    opStrictNotEqual = 55,
    opBitAnd = 56,
    opBitXor = 57,
    opBitOr = 58,
    opBitNot = 59, // ~
};

// Unary +, unary - and ~.
TJValue UnaryOperation(TJOperator op, const TJValue& a);
// + - * / %, << >> >>>, & ^ |. Any other operator gives vtUndefined.
TJValue BinaryOperation(TJOperator op, const TJValue& a, const TJValue& b);
// A compound assignment operator (*=, +=, ...) applied as its binary operator; "=" and others give vtUndefined.
TJValue CompoundOperation(TJOperator op, const TJValue& a, const TJValue& b);
// !, || and && (both forms), relational and equality operators; always a vtBool (false for other operators).
TJValue LogicalOrCompare(TJOperator op, const TJValue& a, const TJValue& b);
bool LogicalOrCompareBool(TJOperator op, const TJValue& a, const TJValue& b);
bool StrictEquals(const TJValue& a, const TJValue& b);

// The binary operator of a compound assignment operator, or opNone.
TJOperator CompoundToBinary(TJOperator op);
