#include "TempDatabase.h"
#include "uTextFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// While set, every umask() call of the program is followed by the creation of
// this file, as another thread might create one at that very moment; the
// widest mode such a file got is kept.
std::string g_probe;
unsigned g_widestProbe = 0;

}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept
{
    const auto previous = static_cast<mode_t>(::syscall(SYS_umask, mask));
    if (!g_probe.empty()) {
        const int fd = ::open(g_probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st {};
            ::fstat(fd, &st);
            ::close(fd);
            ::unlink(g_probe.c_str());
            g_widestProbe |= st.st_mode & 0777;
        }
    }
    return previous;
}

// A written file gets the mode a new file gets under the umask, and writing
// one never opens the umask: a file that another thread creates meanwhile
// must not come out writable by everyone.
TEST(WriteTextFile, TakesTheUmaskWithoutChangingIt)
{
    TTempFolder folder;
    const std::string written = folder.Path() + "/out.csv";
    const mode_t mask = ::umask(027);
    g_probe = folder.Path() + "/probe";
    WriteTextFile(written, "x");
    WriteTextFile(written, "y");
    g_probe.clear();
    ::umask(mask);
    EXPECT_EQ(FileMode(written), 0640u);
    EXPECT_EQ(g_widestProbe & 027, 0u) << "a file created meanwhile got mode " << std::oct << g_widestProbe;
}
