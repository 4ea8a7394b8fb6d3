// The parts of the static C++ run time that a module has its own copy of:
// linked into every module that a process loads and releases over and over
// (the plug-in, which a host may reload, and the add-on stand-ins, which the
// plug-in loads for every request), ahead of the run-time library, so that
// the library's own copies never come into the link.
//
// A module registers no unwind tables (tessaly_reloadable_module in the
// top-level CMakeLists.txt) and catches nothing: whatever the C++ library
// would throw in it, or a failed allocation, could only end the process.
// These end it at once, without what the library's versions bring along: the
// exception objects and their strings, the unwinder's search for a handler
// that cannot be there, and the verbose terminate handler with its demangler
// and its printing. The ending is the one the library's quiet handler takes:
// abort. With no exception support in the module, the library allocates no
// emergency arena for it at load either, which a module released would have
// had to give back.
#include <bits/functexcept.h>

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace {

[[noreturn]] void EndProcess() { std::abort(); }

}  // namespace

// The handler std::terminate calls unless another was set.
namespace __gnu_cxx {
void __verbose_terminate_handler() { EndProcess(); }
}  // namespace __gnu_cxx

// What the library's containers, strings and streams call where the
// standard says they throw.
namespace std {
void __throw_bad_exception() { EndProcess(); }
void __throw_bad_alloc() { EndProcess(); }
void __throw_bad_array_new_length() { EndProcess(); }
void __throw_bad_cast() { EndProcess(); }
void __throw_bad_typeid() { EndProcess(); }
void __throw_logic_error(const char*) { EndProcess(); }
void __throw_domain_error(const char*) { EndProcess(); }
void __throw_invalid_argument(const char*) { EndProcess(); }
void __throw_length_error(const char*) { EndProcess(); }
void __throw_out_of_range(const char*) { EndProcess(); }
void __throw_out_of_range_fmt(const char*, ...) { EndProcess(); }
void __throw_runtime_error(const char*) { EndProcess(); }
void __throw_range_error(const char*) { EndProcess(); }
void __throw_overflow_error(const char*) { EndProcess(); }
void __throw_underflow_error(const char*) { EndProcess(); }
}  // namespace std

// Allocation that ends the process when memory has run out, as an uncaught
// std::bad_alloc would; no new-handler is ever installed in a module.
void* operator new(std::size_t size) {
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  EndProcess();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

// The string's functions that the headers leave to the library: the
// library's copies are built with exception support, which would bring the
// personality routine, the exception allocator and the unwinder along. Built
// here, as the rest of the module is, they are the same code without it.
template class std::basic_string<char>;
