// tokens.cpp - names of tokens and operator codes, for diagnostics.
#include "front/tokens.h"

// Each QV_TOKEN entry in tokens.def expands to a case that returns its spelling. A number that
// matches no entry leaves the switch and gets "unknown token".
const char* TokenName(int token)
{
    switch (token) {
#define QV_TOKEN(name, number, spelling) \
    case name:                           \
        return spelling;
#include "front/tokens.def"
    }
    return "unknown token";
}

bool IsKeywordToken(int token)
{
    switch (token) {
// QV_TOKEN is defined empty here, so the only case labels come from entries that expand
// QV_KEYWORD. They all fall through to the one return true.
#define QV_TOKEN(name, number, spelling)
#define QV_KEYWORD(name, number, spelling) case name:
#include "front/tokens.def"
        return true;
    }
    // Any token not listed as a keyword, including numbers that no token has, is not a keyword.
    return false;
}

// The lookup is many-to-one, so a spelling does not identify its code. opAdd and opPlus both give
// "+", prefix and postfix increment both give "++", and the short-circuit and evaluate-both forms
// of || and && share their spelling.
const char* OperatorSpelling(int op)
{
    switch (op) {
    case opAdd: return "+";
    case opSub: return "-";
    case opDiv: return "/";
    case opMul: return "*";
    case opMod: return "%";
    case opAssign: return "=";
    case opMulAssign: return "*=";
    case opDivAssign: return "/=";
    case opAddAssign: return "+=";
    case opSubAssign: return "-=";
    case opModAssign: return "%=";
    case opShlAssign: return "<<=";
    case opShrAssign: return ">>=";
    case opUShrAssign: return ">>>=";
    case opAndAssign: return "&=";
    case opXorAssign: return "^=";
    case opOrAssign: return "|=";
    case opPlus: return "+";
    case opMinus: return "-";
    case opPreInc: return "++";
    case opPreDec: return "--";
    case opPostInc: return "++";
    case opPostDec: return "--";
    case opNot: return "!";
    case opLogicalOr: return "||";
    case opLogicalOrFull: return "||";
    case opLogicalAnd: return "&&";
    case opLogicalAndFull: return "&&";
    case opShl: return "<<";
    case opShr: return ">>";
    case opUShr: return ">>>";
    case opLess: return "<";
    case opGreater: return ">";
    case opLessEqual: return "<=";
    case opGreaterEqual: return ">=";
    case opEqual: return "==";
    case opNotEqual: return "!=";
    case opStrictEqual: return "===";
    case opStrictNotEqual: return "!==";
    case opBitAnd: return "&";
    case opBitXor: return "^";
    case opBitOr: return "|";
    case opBitNot: return "~";
    // opNone and any code without a listed spelling give the empty string.
    default: return "";
    }
}
