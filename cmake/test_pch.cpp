// The source the tests' precompiled header is built beside (cmake/Suite.cmake); nothing else.
