// The system's socket headers for the socket pieces that every backend
// shares (platform/net/).
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
