#pragma once

// The project builds with hidden visibility; whatever other modules of the
// process must reach (entry points, the definition class, exception types
// whose type information crosses library boundaries) is marked with this.
#define VARNOCK_EXPORT __attribute__((visibility("default")))
