// The test programs' shared precompiled header is built with this source.
