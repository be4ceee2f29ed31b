// value_ops.h - the language's operators on values: arithmetic, shifts, bitwise, logical, relational, equality.
//
// These functions are the one place where the value rules of the language are decided; the evaluator and the
// constant folder of the syntax-tree factory call them with an operator code and one or two values. Operands of
// the wrong kind raise script errors (ENameError for undefined, ETypeError for functions, NaN and infinities);
// integer range faults raise platform errors; floating-point faults never escape and become infinities or NaN.
#pragma once

#include "core/operators.h"
#include "core/value.h"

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
