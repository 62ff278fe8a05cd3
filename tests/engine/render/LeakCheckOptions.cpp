// The GL tests load the system's GL driver, and at exit the leak checker's tracking of
// thread-local blocks handed out through __tls_get_addr can read a stale entry of the driver's
// and crash its tracer after every test has passed (glibc 2.36, depending on heap layout). Leak
// checking stays on; only that tracking is off. ASAN_OPTIONS set by hand still wins.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
