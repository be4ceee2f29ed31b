// syntax_dump.cpp - readable S-expressions of syntax-tree nodes, for tests and for looking at a compiled program.
//
// Expressions: a constant as its value (7, 7.0 for a double, "text", true, null, NaN, /re/g), an identifier as its
// name, every other node as (kind-name operands...). Lists are written [a b c] in source order, recovered by
// walking the chain from its head (the last element) back to the first. Statements follow the same pattern:
// (if cond then else), (var x (y 1)), (function f (a b) (block ...) (return (empty))).
#include "front/syntax_tree.h"

#include <cstdio>
#include <vector>

#include "core/errors.h"

namespace {

// Declared ahead because expressions and statements recurse into each other: a function expression
// dumps its statement record, and statements dump their expressions.
void DumpExpr(const TJExpr* e, std::string& out);
void DumpStatement(const TJStatement* s, bool lines, std::string& out);

// Writes a constant in literal form; a value kind with no case of its own is written as "<kind
// name>".
void DumpConstant(const TJValue& v, std::string& out)
{
    switch (v.Kind()) {
    case vtUndefined: out += "undefined"; break;
    case vtNull: out += "null"; break;
    case vtBool: out += v.BoolValue() ? "true" : "false"; break;
    case vtInteger: out += std::to_string(v.IntValue()); break;
    case vtDouble: {
        // A double whose text has neither a '.' nor an 'E' gets ".0" appended. For example, 7.0
        // formatted as "7" becomes "7.0", so it stays apart from the integer 7; "0.5" is left as
        // it is.
        std::string text = FormatNumber(v.NumberValue());
        if (text.find_first_of(".E") == std::string::npos)
            text += ".0";
        out += text;
        break;
    }
    case vtInfinity: out += v.IsNegative() ? "-Infinity" : "Infinity"; break;
    case vtNaN: out += "NaN"; break;
    case vtString: {
        out += '"';
        // Bytes are read as unsigned char, so bytes of 0x80 and above compare as greater than 0x20
        // and are copied through unchanged.
        for (unsigned char c : v.Text()) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                // Other control bytes below 0x20 become \x with two uppercase hex digits; byte 1
                // becomes \x01. Those four characters and the terminator fit in hex[8].
                if (c < 0x20) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
        out += '"';
        break;
    }
    case vtRegExp:
        // The pattern is written between slashes as it is, without escaping, and the flags follow.
        out += '/';
        out += v.Text();
        out += '/';
        out += v.RegExpFlags();
        break;
    default:
        out += "<";
        out += KindName(v.Kind());
        out += ">";
    }
}

// A list chain in source order: [a b c]; "[]" for none.
void DumpList(const TJExpr* head, std::string& out)
{
    // Collects the elements by following Operand1 from the head. An ekList node gives its
    // Operand2, and a head that is not a list node counts as a single element. A null head
    // collects nothing and is written "[]".
    std::vector<const TJExpr*> elements;
    for (const TJExpr* n = head; n; n = n->Operand1)
        elements.push_back(n->Kind == ekList ? n->Operand2 : n);
    out += '[';
    // Walks the vector backwards because the head is the last element, so the chain 3→2→1
    // collected as [3 2 1] is written [1 2 3]. The `i-- > 0` test stops at zero without wrapping
    // the unsigned index.
    for (size_t i = elements.size(); i-- > 0;) {
        DumpExpr(elements[i], out);
        if (i > 0)
            out += ' ';
    }
    out += ']';
}

void DumpOperand(const TJExpr* e, std::string& out)
{
    // The separating space comes before the operand, so callers write the head and then any number
    // of operands.
    out += ' ';
    DumpExpr(e, out);
}

void DumpExpr(const TJExpr* e, std::string& out)
{
    CheckNativeStack(); // operator chains make trees as deep as they are long
    // A missing expression is written as '-', so an absent part keeps its place, as in (call -
    // []).
    if (!e) {
        out += '-';
        return;
    }
    switch (e->Kind) {
    // Constants, identifiers and lists are written bare. Empty and this carry no operands and are
    // written "(empty)" and "(this)".
    case ekConstant:
        DumpConstant(e->Constant, out);
        return;
    case ekIdentifier:
        out += e->NameText();
        return;
    case ekEmpty:
    case ekThis:
        out += '(';
        out += ExprKindName(e->Kind);
        out += ')';
        return;
    case ekList:
        DumpList(e, out);
        return;
    default:
        break;
    }
    out += '(';
    out += ExprKindName(e->Kind);
    switch (e->Kind) {
    // The callee comes first, then the argument list in brackets; a missing argument list is
    // written "[]".
    case ekNew:
    case ekCall:
        DumpOperand(e->Operand1, out);
        out += ' ';
        DumpList(e->Operand2, out);
        break;
    // Object, then the name identifier, then the argument list.
    case ekMethodCall:
        DumpOperand(e->Operand1, out);
        DumpOperand(e->Operand2, out);
        out += ' ';
        DumpList(e->Operand3, out);
        break;
    case ekObject:
    case ekArray:
        // Elements follow the head directly: (array 1 2), (object (: a 1)).
        if (e->Operand1) {
            // The list is dumped into a scratch string and its brackets are dropped: "[1 2]"
            // contributes "1 2". An empty "[]" (size 2) contributes nothing, leaving (array).
            std::string list;
            DumpList(e->Operand1, list);
            if (list.size() > 2) {
                out += ' ';
                out.append(list, 1, list.size() - 2);
            }
        }
        break;
    case ekSuperMember:
        // Only the name is written; a super member has no Operand1.
        DumpOperand(e->Operand2, out);
        break;
    case ekPair:
        DumpOperand(e->Operand1, out);
        // A pair without a value is written (: a).
        if (e->Operand2)
            DumpOperand(e->Operand2, out);
        break;
    case ekFunction:
        out += ' ';
        // A function expression's record is always dumped without line numbers, because DumpExpr
        // has no lines flag to pass on.
        DumpStatement(e->Function, false, out);
        break;
    default:
        // Any other kind writes up to three operands and skips the null ones, rather than writing
        // '-' for them.
        if (e->Operand1)
            DumpOperand(e->Operand1, out);
        if (e->Operand2)
            DumpOperand(e->Operand2, out);
        if (e->Operand3)
            DumpOperand(e->Operand3, out);
    }
    out += ')';
}

void DumpStatements(const TJStatement* first, bool lines, std::string& out)
{
    // Writes the statement and each one after it through Next, each after a space; a null first
    // statement writes nothing.
    for (const TJStatement* s = first; s; s = s->Next) {
        out += ' ';
        DumpStatement(s, lines, out);
    }
}

// A declarator: its name, or (name value).
void DumpDeclarator(const TJStatement* d, bool lines, std::string& out)
{
    // A declarator keeps its initial value in the identifier's Operand1; dumping the identifier
    // itself writes only the name.
    const TJExpr* id = d->Expression;
    // The bare name is written only without lines and without a value. Otherwise the parentheses
    // give ":line" and the value a place: (x:4) with lines, (y 1) with a value.
    if (!lines && id && !id->Operand1) {
        DumpExpr(id, out);
        return;
    }
    out += '(';
    DumpExpr(id, out);
    if (lines)
        out += ":" + std::to_string(d->Line);
    if (id && id->Operand1)
        DumpOperand(id->Operand1, out);
    out += ')';
}

void DumpStatement(const TJStatement* s, bool lines, std::string& out)
{
    CheckNativeStack();
    // A missing statement is written as '-', as for expressions.
    if (!s) {
        out += '-';
        return;
    }
    if (s->Kind == skDeclarator) {
        DumpDeclarator(s, lines, out);
        return;
    }
    out += '(';
    // A case clause without a value is the default clause and is headed "default" instead of
    // "case".
    out += s->Kind == skCase && !s->Expression ? "default" : StatementKindName(s->Kind);
    if (lines)
        out += ":" + std::to_string(s->Line);
    switch (s->Kind) {
    case skEmpty:
        // An empty record may carry an expression, as the loop parts do.
        if (s->Expression)
            DumpOperand(s->Expression, out);
        break;
    case skUnit:
        if (s->Expression)
            DumpOperand(s->Expression, out);
        // The unit's name, if it has one, then every item from Body onward.
        DumpStatements(s->Body, lines, out);
        break;
    case skBlock:
    case skFinally:
        DumpStatements(s->Body, lines, out);
        break;
    case skExpression:
    case skThrow:
        // The operand is always written, so a missing expression shows as '-'.
        DumpOperand(s->Expression, out);
        break;
    case skReturn:
        if (s->Expression)
            DumpOperand(s->Expression, out);
        break;
    case skIf:
        DumpOperand(s->Expression, out);
        out += ' ';
        DumpStatement(s->Body, lines, out);
        if (s->Second) {
            out += ' ';
            DumpStatement(s->Second, lines, out);
        }
        break;
    case skWhile:
    case skWith:
        DumpOperand(s->Expression, out);
        out += ' ';
        DumpStatement(s->Body, lines, out);
        break;
    case skDo:
        out += ' ';
        DumpStatement(s->Body, lines, out);
        DumpOperand(s->Expression, out);
        break;
    case skFor: {
        DumpOperand(s->Expression, out);
        // The condition is the Expression of the Second record, and the step is the Expression of
        // that record's Next. A missing record or expression is written '-', so the form is always
        // (for init cond step body).
        const TJStatement* cond = s->Second;
        const TJStatement* step = cond ? cond->Next : nullptr;
        DumpOperand(cond ? cond->Expression : nullptr, out);
        DumpOperand(step ? step->Expression : nullptr, out);
        out += ' ';
        DumpStatement(s->Body, lines, out);
        break;
    }
    case skForIn:
    case skForInValues:
        DumpOperand(s->Expression, out);
        // The object being walked is the Expression of the Second record.
        DumpOperand(s->Second ? s->Second->Expression : nullptr, out);
        out += ' ';
        DumpStatement(s->Body, lines, out);
        break;
    case skFunction: {
        out += ' ';
        // A function without a name is written '-'.
        out += s->Expression ? s->Expression->NameText() : std::string_view("-");
        out += " (";
        bool first = true;
        for (const TJStatement* p = s->Body; p; p = p->Next) {
            // Parameter records without an identifier are skipped, so a function without
            // parameters shows "()".
            if (!p->Expression)
                continue;
            if (!first)
                out += ' ';
            first = false;
            DumpExpr(p->Expression, out);
        }
        out += ')';
        // Second is the block, and walking its Next chain also writes the synthetic return after
        // it. Third, the enclosing scope, is never followed.
        DumpStatements(s->Second, lines, out);
        break;
    }
    case skParameter:
        if (s->Expression)
            DumpOperand(s->Expression, out);
        break;
    case skClass:
        DumpOperand(s->Expression, out);
        // The base class is the name identifier's Operand1, written after " :" as (class A : B
        // ...). Dumping the identifier alone does not write it.
        if (s->Expression && s->Expression->Operand1) {
            out += " :";
            DumpOperand(s->Expression->Operand1, out);
        }
        DumpStatements(s->Body, lines, out);
        break;
    case skTry:
        out += ' ';
        DumpStatement(s->Body, lines, out);
        // Catch and finally are written only when present, in that order.
        if (s->Second) {
            out += ' ';
            DumpStatement(s->Second, lines, out);
        }
        if (s->Third) {
            out += ' ';
            DumpStatement(s->Third, lines, out);
        }
        break;
    case skCatch:
        DumpOperand(s->Expression, out);
        out += ' ';
        DumpStatement(s->Body, lines, out);
        break;
    case skVar:
    case skStatic:
    case skGlobal:
        // Each declarator goes through DumpDeclarator via DumpStatement.
        DumpStatements(s->Body, lines, out);
        break;
    case skCase:
        if (s->Expression)
            DumpOperand(s->Expression, out);
        DumpStatements(s->Body, lines, out);
        break;
    case skSwitch:
        DumpOperand(s->Expression, out);
        DumpStatements(s->Body, lines, out);
        break;
    default:
        // Break, continue and kinds not listed are written as their head alone: (break).
        break;
    }
    out += ')';
}

} // namespace

const char* ExprKindName(int kind)
{
    // A number with no name gives "?kind", which differs from "?", the name of the conditional.
    switch (kind) {
    case ekEmpty: return "empty";
    case ekComma: return ",";
    case ekAdd: return "+";
    case ekSub: return "-";
    case ekDiv: return "/";
    case ekMul: return "*";
    case ekMod: return "%";
    case ekAssign: return "=";
    case ekMulAssign: return "*=";
    case ekDivAssign: return "/=";
    case ekAddAssign: return "+=";
    case ekSubAssign: return "-=";
    case ekModAssign: return "%=";
    case ekShlAssign: return "<<=";
    case ekShrAssign: return ">>=";
    case ekUShrAssign: return ">>>=";
    case ekAndAssign: return "&=";
    case ekXorAssign: return "^=";
    case ekOrAssign: return "|=";
    case ekConstant: return "const";
    case ekIdentifier: return "id";
    case ekPlus: return "pos";
    case ekMinus: return "neg";
    case ekThis: return "this";
    case ekMember: return ".";
    case ekPair: return ":";
    case ekSuperMember: return "super.";
    case ekNew: return "new";
    case ekObject: return "object";
    case ekArray: return "array";
    case ekCall: return "call";
    case ekList: return "list";
    case ekPreInc: return "pre++";
    case ekPreDec: return "pre--";
    case ekPostInc: return "post++";
    case ekPostDec: return "post--";
    case ekDelete: return "delete";
    case ekVoid: return "void";
    case ekTypeof: return "typeof";
    case ekNot: return "!";
    case ekLogicalOr: return "||";
    case ekLogicalOrFull: return "||all";
    case ekLogicalAnd: return "&&";
    case ekLogicalAndFull: return "&&all";
    case ekShl: return "<<";
    case ekShr: return ">>";
    case ekUShr: return ">>>";
    case ekLess: return "<";
    case ekGreater: return ">";
    case ekLessEqual: return "<=";
    case ekGreaterEqual: return ">=";
    case ekEqual: return "==";
    case ekNotEqual: return "!=";
    case ekStrictEqual: return "===";
    case ekStrictNotEqual: return "!==";
    case ekBitAnd: return "&";
    case ekBitXor: return "^";
    case ekBitOr: return "|";
    case ekBitNot: return "~";
    case ekConditional: return "?";
    case ekFunction: return "function";
    case ekMethodCall: return "method";
    case ekVar: return "var";
    default: return "?kind";
    }
}

const char* StatementKindName(int kind)
{
    switch (kind) {
    case skEmpty: return "empty";
    case skUnit: return "unit";
    case skBlock: return "block";
    case skExpression: return "expr";
    case skIf: return "if";
    case skWhile: return "while";
    case skDo: return "do";
    case skFor: return "for";
    case skForIn: return "for-in";
    case skForInValues: return "for-in-values";
    case skFunction: return "function";
    case skParameter: return "param";
    case skClass: return "class";
    case skDeclarator: return "decl";
    case skBreak: return "break";
    case skContinue: return "continue";
    case skReturn: return "return";
    case skTry: return "try";
    case skCatch: return "catch";
    case skFinally: return "finally";
    case skThrow: return "throw";
    case skWith: return "with";
    case skVar: return "var";
    case skCase: return "case";
    case skSwitch: return "switch";
    case skStatic: return "static";
    case skGlobal: return "global";
    default: return "?kind";
    }
}

std::string TJExpr::Dump() const
{
    std::string out;
    // Dumps this node and everything below it; lines are not available for expressions.
    DumpExpr(this, out);
    return out;
}

std::string TJStatement::Dump(bool lines) const
{
    std::string out;
    // Dumps only this statement and what it holds; statements after it through Next are not
    // written.
    DumpStatement(this, lines, out);
    return out;
}
