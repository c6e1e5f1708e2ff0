// Loaded with LD_PRELOAD into a program that shows on Qt's VNC server
// (scripts/start-main): the server listens on every interface and asks no
// password, so a socket bound to the wildcard address is bound to the
// loopback address instead. Only this machine can connect; others reach it
// through a forwarded port (ssh -L).
#include <dlfcn.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

using BindFunction = int (*)(int, const sockaddr*, socklen_t);

extern "C" int bind(int fd, const sockaddr* addr, socklen_t len)
{
    static const auto next = reinterpret_cast<BindFunction>(dlsym(RTLD_NEXT, "bind"));
    if (addr && addr->sa_family == AF_INET && len >= sizeof(sockaddr_in)) {
        sockaddr_in a;
        memcpy(&a, addr, sizeof a);
        if (a.sin_addr.s_addr == htonl(INADDR_ANY)) {
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return next(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        }
    } else if (addr && addr->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
        sockaddr_in6 a;
        memcpy(&a, addr, sizeof a);
        if (IN6_IS_ADDR_UNSPECIFIED(&a.sin6_addr)) {
            // The wildcard of a dual-stack socket serves IPv4 as well, and
            // most viewers connect to 127.0.0.1: the IPv4 loopback in its
            // mapped form keeps that, ::1 where the socket is IPv6 only.
            int v6only = 0;
            socklen_t size = sizeof v6only;
            getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &size);
            if (v6only) {
                a.sin6_addr = in6addr_loopback;
            } else {
                memset(&a.sin6_addr, 0, sizeof a.sin6_addr);
                a.sin6_addr.s6_addr[10] = 0xff;
                a.sin6_addr.s6_addr[11] = 0xff;
                a.sin6_addr.s6_addr[12] = 127;
                a.sin6_addr.s6_addr[15] = 1;
            }
            return next(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        }
    }
    return next(fd, addr, len);
}
