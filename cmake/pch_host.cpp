// Compiles the precompiled headers of the targets that reuse them.
