/* Linked into every program of a sanitizer build (-DQNR_SANITIZE=...).
 *
 * LeakSanitizer reports at exit, by when the Vulkan loader has unloaded the
 * driver it opened for an instance, and SDL the libraries it opened itself
 * (libdbus among them): their frames then read "<unknown module>" and no
 * suppression can name them. Unloading nothing keeps every frame named. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
