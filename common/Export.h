#pragma once

// The project builds with hidden visibility; whatever other modules of the
// process must reach (entry points, the definition class, exception types
// whose type information crosses library boundaries) is marked with this.
// On Windows the mark is dllexport: a DLL then exports what is marked and
// nothing else (without any mark, the linker would export every symbol).
// Code that links a DLL's import library needs no dllimport for functions,
// and the framework's classes are linked statically into each block DLL.
#if defined(_WIN32)
#define VARNOCK_EXPORT __declspec(dllexport)
#else
#define VARNOCK_EXPORT __attribute__((visibility("default")))
#endif
