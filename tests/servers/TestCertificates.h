#pragma once
// Certificates for the TLS test servers, made once per test program with the
// openssl command line in a folder of their own that goes when the program
// ends. The clients are told to trust `trusted` instead of the system's
// store, so only these servers can pass and nothing outside is involved.
#include "TempDatabase.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

struct TTestCertificates {
    // For 127.0.0.1 and localhost: verifies.
    std::string cert, key;
    // Trusted, but made out to another host name.
    std::string otherNameCert, otherNameKey;
    // For 127.0.0.1, but trusted by nobody.
    std::string untrustedCert, untrustedKey;
    // The clients' CA file: `cert` and `otherNameCert`.
    std::string trusted;
};

namespace test_certificates_detail {

inline void MakeCertificate(const std::string& base, const std::string& subject, const std::string& altNames)
{
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -keyout '" + base + ".key' -out '" + base + ".pem' -subj '/CN=" + subject +
                                "' -addext 'subjectAltName=" + altNames + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl could not make a test certificate (is the package openssl installed?)");
}

// The folder goes with the object, also when making a certificate fails.
struct TFolder {
    TTempFolder folder;
    TTestCertificates certificates;
    TFolder()
    {
        const std::string path = folder.Path();
        auto& c = certificates;
        MakeCertificate(path + "/server", "127.0.0.1", "IP:127.0.0.1,DNS:localhost");
        MakeCertificate(path + "/other", "mail.other.example", "DNS:mail.other.example");
        MakeCertificate(path + "/untrusted", "127.0.0.1", "IP:127.0.0.1,DNS:localhost");
        c.cert = path + "/server.pem";
        c.key = path + "/server.key";
        c.otherNameCert = path + "/other.pem";
        c.otherNameKey = path + "/other.key";
        c.untrustedCert = path + "/untrusted.pem";
        c.untrustedKey = path + "/untrusted.key";
        c.trusted = path + "/trusted.pem";
        WriteFile(c.trusted, ReadFile(c.cert) + ReadFile(c.otherNameCert));
    }
};

}  // namespace test_certificates_detail

inline const TTestCertificates& TestCertificates()
{
    static const test_certificates_detail::TFolder folder;
    return folder.certificates;
}

// A server with one of these must not be trusted.
struct TBadCertificate {
    const char* name;
    std::string cert, key;
};

inline std::vector<TBadCertificate> BadCertificates()
{
    const TTestCertificates& c = TestCertificates();
    return {{"made out to another host", c.otherNameCert, c.otherNameKey},
            {"trusted by nobody", c.untrustedCert, c.untrustedKey}};
}
