#!/usr/bin/env python3
"""Lists the places where a field of a packed record is bound to a reference or a pointer.

The records stored as raw bytes are packed (#pragma pack(push, 1)), so their fields may lie
unaligned; they must be read and written by value. A field bound to a `const T&` parameter
(std::min, std::max, std::clamp, gtest's EXPECT_EQ, a function taking `double&`), to a reference
variable, a member call on it, or its address or array decay handed on as a typed pointer, is
undefined behaviour that clang's sanitizer reports. Fields of one-byte types (chars, bytes, the
packed records themselves) cannot be misaligned and are left out, and so are memcpy-like calls
and the trivial copies the compiler makes (copying a whole vector field by value is fine).

    cmake -S . -B /tmp/kl-cc -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    python3 tools/check_packed_fields.py /tmp/kl-cc [files...]

Needs clang-query. Prints one line per use and exits with 1 when it found any.
"""
import json
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

QUERY = r'''
set output diag
set bind-root false
set traversal AsIs
let packedField fieldDecl(hasParent(recordDecl(hasAttr("attr::MaxFieldAlignment")))).bind("fld")
let pm memberExpr(member(packedField))
match callExpr(unless(callee(cxxMethodDecl(isDefaulted()))), forEachArgumentWithParam(ignoringParens(pm.bind("arg")), parmVarDecl(hasType(referenceType()))))
match cxxConstructExpr(unless(hasDeclaration(cxxConstructorDecl(isDefaulted()))), forEachArgumentWithParam(ignoringParens(pm.bind("ctorarg")), parmVarDecl(hasType(referenceType()))))
match varDecl(hasType(referenceType()), hasInitializer(ignoringParens(pm.bind("refvar"))))
match unaryOperator(hasOperatorName("&"), hasUnaryOperand(ignoringParens(pm.bind("addr"))), unless(hasParent(callExpr(callee(functionDecl(hasAnyName("memcpy","memcmp","memset","memmove","fread","fwrite")))))))
match callExpr(unless(callee(functionDecl(hasAnyName("memcpy","memcmp","memset","memmove","fread","fwrite","strnlen","strlen","strcmp","strncmp","strcpy","strncpy")))), forEachArgumentWithParam(implicitCastExpr(hasCastKind("CK_ArrayToPointerDecay"), hasSourceExpression(ignoringParens(pm))).bind("decayarg"), parmVarDecl(hasType(pointerType(unless(pointee(voidType())))))))
match cxxMemberCallExpr(on(ignoringParens(pm.bind("memcall"))))
match cxxForRangeStmt(hasRangeInit(ignoringParens(pm.bind("rangefor"))))
'''

ONE_BYTE = re.compile(r'^\s*(const\s+)?(u?int8_t|char|unsigned char|signed char|bool|T_SUPPORTCYL|VIEW_PARAMETERS|'
                      r'T_SCANCOORDSYS)\b')
NOTE = re.compile(r'^(/\S+):(\d+):(\d+): note: "(\w+)" binds here')


def line_of(path, number, cache={}):
    if path not in cache:
        try:
            with open(path, encoding='utf-8', errors='replace') as f:
                cache[path] = f.read().split('\n')
        except OSError:
            cache[path] = []
    lines = cache[path]
    return lines[number - 1] if 0 < number <= len(lines) else ''


def run(build, files, query_file):
    out = subprocess.run(['clang-query', '-p', build, '-f', query_file] + files,
                         capture_output=True, text=True).stdout
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    with open(f'{build}/compile_commands.json') as f:
        entries = json.load(f)
    files = sys.argv[2:] or sorted({e['file'] for e in entries if 'autogen' not in e['file']})
    with tempfile.NamedTemporaryFile('w', suffix='.query', delete=False) as q:
        q.write(QUERY)
    chunks = [files[i:i + 8] for i in range(0, len(files), 8)]
    with ThreadPoolExecutor(max_workers=3) as pool:
        outputs = list(pool.map(lambda c: run(build, c, q.name), chunks))
    found = set()
    for text in outputs:
        block = []
        for line in text.split('\n') + ['Match #']:
            if line.startswith('Match #'):
                fields = [b for b in block if b[3] == 'fld']
                uses = [b for b in block if b[3] != 'fld']
                if fields and uses:
                    decl = line_of(fields[0][0], int(fields[0][1]))
                    for u in uses:
                        code = line_of(u[0], int(u[1]))
                        # Declaration lines: the trivial copies the compiler makes of the record.
                        if ONE_BYTE.match(decl) or re.match(r'\s*struct\s', code):
                            continue
                        # Handed to memcpy and the like as bytes.
                        if u[3] == 'addr' and re.search(r'\bmem(cpy|cmp|set|move)\(', code):
                            continue
                        # A value made from the field first (double(x), +x) binds no field.
                        col = int(u[2]) - 1
                        before = code[:col].rstrip()
                        if before.endswith('double(') or before.endswith('float(') or before.endswith('+'):
                            continue
                        found.add(f'{u[0]}:{u[1]}: {u[3]}: {code.strip()}')
                block = []
                continue
            m = NOTE.match(line)
            if m:
                block.append(m.groups())
    for f in sorted(found):
        print(f)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
