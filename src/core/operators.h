// operators.h - the operator codes of the language, one list for the front end and the value operations.
#pragma once

#include <cstdint>

// The operator codes, shared by the lexer (the code of an operator token), the syntax tree (the expression kind of
// an operator node, so a node's kind is its operator) and the value operations.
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
    opPreInc = 33,
    opPreDec = 34,
    opPostInc = 35,
    opPostDec = 36,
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
