#ifndef DEMO_TESTS_OPENPTY_HPP
#define DEMO_TESTS_OPENPTY_HPP

// openpty(), which the tests make their pseudo-terminals with: declared in <pty.h> on Linux, in
// <util.h> on macOS and the other BSDs, in <libutil.h> on FreeBSD.

#if __has_include(<pty.h>)
#include <pty.h>
#elif __has_include(<util.h>)
#include <util.h>
#else
#include <libutil.h>
#endif

#endif  // DEMO_TESTS_OPENPTY_HPP
