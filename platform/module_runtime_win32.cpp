// What the static C++ run time takes when a module is loaded, given back when
// it is released: linked into every module that a process loads and releases
// over and over (the plug-in, which a host may reload, and the add-on
// stand-ins, which the plug-in loads for every request).
//
// libstdc++ allocates an emergency arena at load, for exceptions thrown when
// memory has run out, and keeps it for the life of the program; in a module
// that is released, that is for ever. Its __freeres, the release meant for
// memory checkers at exit, frees it.
namespace __gnu_cxx {
void __freeres();
}  // namespace __gnu_cxx

namespace {

// Runs as the module is released, after the last call into it: nothing the
// module runs from then on throws.
__attribute__((destructor)) void ReleaseRuntimeAtUnload() { __gnu_cxx::__freeres(); }

}  // namespace
