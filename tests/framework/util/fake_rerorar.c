/* A stand-in for the native network-protection library: init accepts the key "good"; the
   address lookup fills the record from the host and port it is given, or fails for port 0, and
   for the host "full" fills all 32 bytes without a terminating zero. */
#include <string.h>

struct record {
  char ip[32];
  int port;
};

int init(const char* key, const char* uuid) { return strcmp(key, "good") == 0 && uuid[0] ? 0 : 7; }

int getServerIPAndPort(struct record* r, const char* host, int port) {
  if (strcmp(host, "full") == 0) {
    memset(r->ip, '9', sizeof r->ip);
  } else {
    strncpy(r->ip, host, sizeof r->ip - 1);
  }
  r->port = port;
  return port == 0 ? 3 : 0;
}
