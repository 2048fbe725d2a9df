// Built into the sanitizer builds of the tests. Qt and the libraries it loads
// keep some allocations until the process ends; the leak check would fail
// every run, the listing of the tests at build time included, on those.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
