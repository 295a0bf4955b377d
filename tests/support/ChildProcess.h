#pragma once
// Running a piece of a test in a child process, for code that might hang or be ended by a signal.

#include <functional>
#include <string>
#include <vector>

// Runs body in a child process (fork) and returns its result (0 to 255), -1 when it was still
// running after `seconds` (it is then killed), -2 when a signal ended it. The child must not
// need the parent's other threads.
int RunInChild(const std::function<int()>& body, int seconds = 10);

// Runs this test program again in a fresh process, with only the tests of `filter`, the
// environment variable KL_CHILD_PART set to `part` and, unless `cpus` is empty, its CPU affinity
// set to those CPUs before it starts. Returns what it wrote to its standard output; ok is false
// when it could not be run or did not end with success.
std::string RunTestProgramAgain(const std::string& filter, const std::string& part, const std::vector<int>& cpus,
                                bool& ok);
