#pragma once
// The TLS side of the scripted device (OpenSSL): the certificates and keys
// of a pairing, made once per process at run time (no key lies in the
// repository), the device's server handshake, and a relay that lets a
// service handler speak plain bytes while the program's end of the
// connection runs TLS, as a phone's services do.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

typedef struct ssl_st SSL;

namespace fakemux {

// PEM texts. The root certifies the host and the device; the device's
// public key is also given alone, as lockdownd hands it to a host that
// pairs ("RSA PUBLIC KEY").
struct PairIdentity {
    std::string rootCertificate, rootPrivateKey;
    std::string hostCertificate, hostPrivateKey;
    std::string deviceCertificate, devicePrivateKey;
    std::string devicePublicKey;
};

// Made on first use (a few RSA keys) and kept for the process.
const PairIdentity& TestPairIdentity();

// The device's end of a TLS handshake on `fd` (the device is the server).
// The host must present one of `acceptedCertificates` (PEM), as a phone
// checks that the host is the one it paired with. Null when the handshake
// fails; the caller owns the result (FreeTls).
SSL* AcceptTls(int fd, const std::vector<std::string>& acceptedCertificates);
void FreeTls(SSL* ssl);
// The protocol version the handshake settled on ("TLSv1", "TLSv1.3").
std::string TlsProtocol(SSL* ssl);

// Reads or writes exactly `length` bytes over TLS; false when the stream
// ends or fails first.
bool TlsReadAll(SSL* ssl, void* buffer, size_t length);
bool TlsWriteAll(SSL* ssl, const void* buffer, size_t length);

// Ends TLS on the connection as the host's side does after StopSession: the
// host's close_notify, when it sends one, is read; no close_notify is sent
// back (the host reads plain bytes after it). The connection goes on plain.
void DropTls(SSL* ssl, int fd);

// A socket pair whose first end is handed to a service handler; the relay,
// started by `spawn` on a thread of its own, moves bytes between that pair
// and TLS on `fd` until either side ends, then closes `fd` and its end.
// -1 when no pair can be made (ssl and fd are then freed and closed).
int RelayTls(SSL* ssl, int fd, const std::function<void(std::function<void()>)>& spawn);

} // namespace fakemux
