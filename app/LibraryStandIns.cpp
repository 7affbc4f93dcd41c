// What the C++ library would otherwise link in for errors that the installer never meets on
// its paths: its terminate handler (which names the exception through a demangler and writes
// it to a console the program does not have) and its throw helpers (whose exception classes
// carry their own string implementation and a formatter). Linked into the shipped program
// only; a library member that defines any of these would fail its link as a duplicate.
//
// The rule this sets for the program's code: every error the library reports, bar a failed
// allocation (still std::bad_alloc), arrives as the one type below, so a handler for one of the
// library's own types (std::out_of_range, std::length_error, ...) would match in the tests and
// never in the shipped program. Only catch-all handlers, and std::bad_alloc's, belong in it.
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// Every error the library reports by throwing becomes this one type: the installer's handlers
// catch everything alike, and the message stays readable through what() (for the library's
// formatted messages, their format text).
class LibraryFault : public std::exception {
public:
    explicit LibraryFault(const char* what) noexcept : m_what(what) {}
    const char* what() const noexcept override { return m_what; }

private:
    const char* m_what;
};

}  // namespace

namespace std {
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_length_error(const char* what) { throw LibraryFault(what); }
void __throw_logic_error(const char* what) { throw LibraryFault(what); }
void __throw_out_of_range(const char* what) { throw LibraryFault(what); }
void __throw_out_of_range_fmt(const char* what, ...) { throw LibraryFault(what); }
void __throw_invalid_argument(const char* what) { throw LibraryFault(what); }
}  // namespace std

namespace __gnu_cxx {
// What the default handler ends with anyway, without the report nobody can read.
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
