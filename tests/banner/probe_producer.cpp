// A stand-in producer body for the linking tests: one exported GenTL entry and
// one internal function that the export map must hide.

int xolm_probe_internal_helper(int v) {
    return v + 1;
}

extern "C" int GCInitLib() {
    return xolm_probe_internal_helper(-1);
}
