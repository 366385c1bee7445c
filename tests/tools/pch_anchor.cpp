// The tests' precompiled header is made with this file, which holds nothing else.
