// The end of every exception that no code of the program handles: the user is
// told, may report it to the maker's site (the browser opens the report
// address), and the program ends whatever the answer.
#pragma once

#include <exception>
#include <string>

namespace zendril {

// The exit status of a program ended by an unexpected error.
inline constexpr int kUnexpectedErrorExit = 1;

// What the report says of an exception: the name of its type and its message.
struct ExceptionText {
    std::string className;
    std::string message;
};
ExceptionText DescribeException(const std::exception_ptr& error);

// Asks whether to report error, opens the report address on Yes, and ends the
// program in every case. Call on the window's thread. An error arriving while
// a report is open or the program is already ending only ends it.
void ApplicationEventsException(const std::exception_ptr& error);

// An unexpected error has ended the program: once set, the event loops are
// left and no new one runs.
bool ProgramEnding();

// While started, ending the program is only counted, so a test goes on.
class ProgramEndTestHook {
  public:
    static void Start();
    static void Stop();
    static int Requests();
};

}  // namespace zendril
