// tokens.h - token numbers of QVScript and the operator codes carried by operator tokens.
//
// Token numbers come from tokens.def and never change: hosts receive them in the debug text of every token.
// Operators that share a precedence level share one token (all additive operators are tkAdditive, all compound
// assignments tkCompoundAssign, ...); the lexer's OperatorKind() then names the operator within its token. These
// operator codes are the expression-node kinds of the syntax tree for the same operator, so the parser can hand
// them to the expression factory unchanged:
//
//   - a binary operator token carries the kind of its binary node ("-" gives opSub, "<=" gives opLessEqual);
//   - "++" and "--" carry the prefix kinds; the postfix kinds are two higher (opPostInc = opPreInc + 2);
//   - "+" and "-" carry the binary kinds; used as prefix operators they become opPlus and opMinus;
//   - "||" and "&&" carry the short-circuit kinds; the evaluate-both kinds are one higher.
//
// The single-token operators "=", "||", "&&", "|", "^" and "&" carry their code too, for convenience; every other
// token has operator code opNone.
#pragma once

#include "core/operators.h" // the operator codes, in the order of the expression kinds

enum TJToken : int {
#define QV_TOKEN(name, number, spelling) name = number,
#include "front/tokens.def"
};

// The spelling of a token for diagnostics: the keyword or punctuator itself ("var", "("), or a description
// ("identifier", "string literal"); "unknown token" for a number that no token has.
const char* TokenName(int token);

// The source spelling of an operator code ("+=", ">>>", "!"); "" for opNone and codes without one.
const char* OperatorSpelling(int op);

// True when the token is a reserved word (including "default", "static", "global" and "NaN").
bool IsKeywordToken(int token);
