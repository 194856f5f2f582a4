// The C++ runtime's default terminate handler names the exception's type through its demangler,
// which a statically linked program then carries (about 46 KB). The shipped programs link this
// object directly, so its definition stands in for the library's: a short line, then abort.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::fputs("terminate called: an unexpected error ended the program\n", stderr);
  std::abort();
}

}  // namespace __gnu_cxx
