/*
 * Plays the device's end of a TLS connection for tests, using OpenSSL. One set of RSA keys and
 * certificates is made on first use and shared by the process; the handshake presents the device's
 * certificate from it and accepts a host whose public key matches one of the given certificates.
 * The resulting SSL then carries exact-length reads and writes, is dropped so that the socket goes
 * on in plain bytes, or is handed to a relay thread that joins it to a socket pair. After that
 * last step the relay owns both the SSL and the descriptor.
 */
#include "tests/platform/device/FakeTls.h"

#include "tests/platform/device/FakeUsbmuxd.h"

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakemux {

namespace {

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* c) const { X509_free(c); } };
struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// The memory BIO keeps ownership of the data and adds no terminating zero, so the bytes are copied
// by length before the BIO is freed. An empty BIO, as after a failed write, gives an empty string.
std::string Drain(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, size_t(length)) : std::string();
}

std::string CertPem(X509* cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    return Drain(bio.get());
}

// The traditional form writes an RSA key as PKCS#1 ("RSA PRIVATE KEY"); with no cipher given it is
// not encrypted.
std::string KeyPem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return Drain(bio.get());
}

std::string PublicKeyPem(EVP_PKEY* key)
{
    // PKCS#1, the form a phone gives as its DevicePublicKey.
    Bio bio(BIO_new(BIO_s_mem()));
    // "type-specific" selects PKCS#1 for an RSA key, where the usual SubjectPublicKeyInfo would be
    // headed "PUBLIC KEY".
    OSSL_ENCODER_CTX* ctx = OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr);
    if (ctx) {
        OSSL_ENCODER_to_bio(ctx, bio.get());
        OSSL_ENCODER_CTX_free(ctx);
    }
    return Drain(bio.get());
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        // X509_add_ext stores a copy, at the end for -1, so the extension made here still has to
        // be freed.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// A null issuer makes a self-signed certificate, in which case signer must be the key's own pair.
// Otherwise signer is the issuer's private key.
Cert MakeCert(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, long serial, bool ca)
{
    Cert cert(X509_new());
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, so a small clock difference does not make a new certificate not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert.get(), key);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer ? issuer : cert.get()));
    AddExtension(cert.get(), issuer ? issuer : cert.get(), NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    if (!ca)
        AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    // Signing comes last because the signature covers all the fields and extensions set above.
    X509_sign(cert.get(), signer, EVP_sha256());
    return cert;
}

std::once_flag g_identityOnce;
PairIdentity g_identity;

void MakeIdentity()
{
    Key root(EVP_RSA_gen(2048)), host(EVP_RSA_gen(2048)), device(EVP_RSA_gen(2048));
    Cert rootCert = MakeCert(root.get(), root.get(), nullptr, 1, true);
    Cert hostCert = MakeCert(host.get(), root.get(), rootCert.get(), 2, false);
    Cert deviceCert = MakeCert(device.get(), root.get(), rootCert.get(), 3, false);
    g_identity.rootCertificate = CertPem(rootCert.get());
    g_identity.rootPrivateKey = KeyPem(root.get());
    g_identity.hostCertificate = CertPem(hostCert.get());
    g_identity.hostPrivateKey = KeyPem(host.get());
    g_identity.deviceCertificate = CertPem(deviceCert.get());
    g_identity.devicePrivateKey = KeyPem(device.get());
    g_identity.devicePublicKey = PublicKeyPem(device.get());
}

Cert ReadCert(const std::string& pem)
{
    Bio bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

bool SamePublicKey(X509* a, X509* b)
{
    // Either certificate may be null, when the host gave none or a PEM text did not parse.
    // EVP_PKEY_eq gives 1 only for equal keys; 0 and its negative results count as different.
    return a && b && EVP_PKEY_eq(X509_get0_pubkey(a), X509_get0_pubkey(b)) == 1;
}

} // namespace

const PairIdentity& TestPairIdentity()
{
    // call_once lets several threads ask at the same time: one makes the keys and the others wait
    // until they are complete.
    std::call_once(g_identityOnce, MakeIdentity);
    return g_identity;
}

SSL* AcceptTls(int fd, const std::vector<std::string>& acceptedCertificates)
{
    const PairIdentity& identity = TestPairIdentity();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        return nullptr;
    // The scripted device takes whatever version the host offers and the
    // handshake records it, so that tests compare the program's offer with
    // libimobiledevice's own tools'. libimobiledevice 1.3 offers a device
    // whose version it has not read, or one before iOS 10, TLS 1.0 alone,
    // which OpenSSL's default security level would refuse.
    SSL_CTX_set_security_level(ctx, 0);
    Bio keyBio(BIO_new_mem_buf(identity.devicePrivateKey.data(), int(identity.devicePrivateKey.size())));
    Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    Cert cert = ReadCert(identity.deviceCertificate);
    // The context takes its own references to the certificate and key, so the local owners may
    // release theirs on return.
    SSL_CTX_use_certificate(ctx, cert.get());
    SSL_CTX_use_PrivateKey(ctx, key.get());
    // The host's certificate is asked for and compared with the pairing's,
    // not verified as a chain.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       [](int, X509_STORE_CTX*) { return 1; });
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx); // the SSL keeps its own reference
    if (!ssl)
        return nullptr;
    // SSL_set_fd does not pass on ownership of the descriptor: SSL_free leaves fd open on the
    // failure paths here and in DropTls.
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    Cert peer(SSL_get1_peer_certificate(ssl));
    bool known = false;
    for (const std::string& pem : acceptedCertificates) {
        Cert accepted = ReadCert(pem);
        // Only public keys are compared, so a certificate issued again for the same key is still
        // accepted.
        known = known || SamePublicKey(peer.get(), accepted.get());
    }
    if (!known) {
        SSL_free(ssl);
        return nullptr;
    }
    return ssl;
}

void FreeTls(SSL* ssl)
{
    SSL_free(ssl);
}

std::string TlsProtocol(SSL* ssl)
{
    return SSL_get_version(ssl);
}

bool TlsReadAll(SSL* ssl, void* buffer, size_t length)
{
    char* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < length) {
        // One read returns at most what is left of a TLS record, so longer messages take several
        // turns. Zero or a negative result ends the loop, and the bytes read so far stay in the
        // buffer.
        const int n = SSL_read(ssl, p + got, int(length - got));
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

bool TlsWriteAll(SSL* ssl, const void* buffer, size_t length)
{
    const char* p = static_cast<const char*>(buffer);
    size_t sent = 0;
    while (sent < length) {
        const int n = SSL_write(ssl, p + sent, int(length - sent));
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

void DropTls(SSL* ssl, int fd)
{
    // A TLS alert record begins with 21; anything else is the host's next
    // plain request.
    pollfd p{fd, POLLIN, 0};
    unsigned char first = 0;
    // MSG_PEEK leaves the byte in the socket, so a plain request stays whole for the next reader.
    // The wait is at most 5 seconds, and nothing is read from the socket when no alert comes.
    if (SSL_pending(ssl) == 0 && ::poll(&p, 1, 5000) == 1 && ::recv(fd, &first, 1, MSG_PEEK) == 1 && first == 21) {
        char byte;
        SSL_read(ssl, &byte, 1);
    }
    SSL_set_quiet_shutdown(ssl, 1);
    SSL_free(ssl);
}

int RelayTls(SSL* ssl, int fd, const std::function<void(std::function<void()>)>& spawn)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        SSL_free(ssl);
        ::close(fd);
        return -1;
    }
    const int local = pair[1];
    // The thread takes over ssl, fd and local. It alone reads and writes the SSL, which must not
    // be used from two threads at once.
    spawn([ssl, fd, local]() {
        std::vector<char> buffer(64 * 1024);
        bool localOpen = true;
        for (;;) {
            // poll ignores a negative descriptor. Once the handler's side has ended, this keeps
            // its hang-up from waking the loop again and again.
            pollfd p[2] = {{fd, POLLIN, 0}, {localOpen ? local : -1, POLLIN, 0}};
            // Bytes already decrypted wait inside the SSL and do not show on the socket, so
            // polling then could block with data at hand. When poll is skipped, revents stays 0
            // from the initialiser.
            if (SSL_pending(ssl) == 0 && ::poll(p, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (SSL_pending(ssl) > 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const int n = SSL_read(ssl, buffer.data(), int(buffer.size()));
                if (n <= 0 || !WriteAll(local, buffer.data(), size_t(n)))
                    break;
                continue;
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(local, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    // The handler has said all it will: the host sees the
                    // end of the stream and may still be read from.
                    SSL_shutdown(ssl);
                    ::shutdown(fd, SHUT_WR);
                    // From here only the host's direction runs; the loop ends when its stream ends
                    // or the handler's end takes no more bytes.
                    localOpen = false;
                    continue;
                }
                if (!TlsWriteAll(ssl, buffer.data(), size_t(n)))
                    break;
            }
        }
        SSL_set_quiet_shutdown(ssl, 1);
        SSL_free(ssl);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        ::shutdown(local, SHUT_RDWR);
        ::close(local);
    });
    // The handler's end belongs to the caller. Closing it is what the relay sees as the end of the
    // handler's output.
    return pair[0];
}

} // namespace fakemux
