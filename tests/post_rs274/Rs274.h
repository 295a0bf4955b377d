#pragma once
// LinuxCNC's G-code interpreter rs274, run on an NC program as a controller would read it.
//
// The interpreter comes from Debian's package linuxcnc-uspace, which the test command
// (kivo.sh) fetches and unpacks into the build folder, never installs. The unpacked tree is
// found through the environment variable KL_RS274_ROOT, else at the build folder's rs274/root.
// Its private libraries lie in <root>/usr/lib; the others come from the system's packages.
//
// rs274 -g -t <tool table> <program> <output> reads the whole program and writes the canonical
// machining calls it makes (STRAIGHT_TRAVERSE, STRAIGHT_FEED, ...) to the output, one a line,
// with lengths in the program's units at the time of the call and angles in degrees.

#include <string>
#include <vector>

namespace rs274 {

// One motion of the interpreter: X, Y, Z in millimetres, A, B, C in degrees.
struct Move {
    bool feed = false; // STRAIGHT_FEED; false: STRAIGHT_TRAVERSE
    double x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
    bool inch = false; // the program was in inches when the move was made
    int line = 0;      // line of the interpreter's output
};

struct Result {
    bool started = false;  // the interpreter could be run at all
    int exitCode = -1;
    std::string out, err;  // what it printed
    std::string canon;     // its output file
    std::vector<Move> moves;
    bool reachedEnd = false;    // PROGRAM_END was called
    std::string otherMotion;    // the first motion call other than a straight one, if any
    // Empty when the program is accepted: exit code 0, nothing printed but its progress word
    // "executing", the program end reached and only straight moves. Else what went wrong.
    std::string refusal;
};

// The unpacked package's root folder.
std::string Root();
// Empty when the interpreter can be run; else a message that says why not and how it is got.
std::string Unavailable();
// A copy of the program text that ends the program: "M2" is added (before a closing "%" line)
// when no M2 or M30 block comes after the last motion block.
std::string WithProgramEnd(const std::string& program);
// Runs the interpreter on the program text (WithProgramEnd applied) in folder, with a tool table
// of one tool. Files program.ngc, tools.tbl, canon.txt, out.txt and err.txt are left there.
Result Run(const std::string& program, const std::string& folder);

} // namespace rs274
