/* A stand-in for the closed network-protection library: answers from its inputs so that the
   loading and the record handling can be checked. */
#include <string.h>

struct securityConnection {
  char ip[32];
  int port;
};

int init(const char* key, const char* uuid) { return strcmp(key, "good-key") == 0 && uuid[0] ? 0 : 3; }

int getServerIPAndPort(struct securityConnection* c, const char* host, int port) {
  if (port <= 0) return 1;
  if (strcmp(host, "fill") == 0) {
    memset(c->ip, '7', sizeof c->ip); /* all 32 bytes, no terminating zero */
  } else {
    strncpy(c->ip, host, sizeof c->ip - 1);
  }
  c->port = port + 1;
  return 0;
}
