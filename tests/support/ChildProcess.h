#pragma once
// Running a piece of a test in a child process, for code that might hang or be ended by a signal.

#include <functional>

// Runs body in a child process (fork) and returns its result (0 to 255), -1 when it was still
// running after `seconds` (it is then killed), -2 when a signal ended it. The child must not
// need the parent's other threads.
int RunInChild(const std::function<int()>& body, int seconds = 10);
