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

// A replaced file keeps its mode, whatever the umask: an owner-only file must
// not become readable by others by being saved again. A new file takes the
// umask; a link in the file's place is replaced by a new file, and the file
// it led to is left as it was.
TEST(WriteTextFile, AReplacedFileKeepsItsModeANewOneTakesTheUmask)
{
    struct TCase {
        const char* name;
        unsigned existing;  // 0: no file there yet
        mode_t mask;
        unsigned expected;
    };
    const TCase cases[] = {
        {"new, umask 022", 0, 022, 0644},
        {"new, umask 077", 0, 077, 0600},
        {"0600, umask 022", 0600, 022, 0600},
        {"0640, umask 022", 0640, 022, 0640},
        {"0644, umask 077", 0644, 077, 0644},
        {"0600, umask 0", 0600, 0, 0600},
        {"0755, umask 022", 0755, 022, 0755},
    };
    TTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "/out.csv";
        ::unlink(path.c_str());
        if (c.existing) {
            WriteFile(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
        }
        const mode_t mask = ::umask(c.mask);
        WriteTextFile(path, "new");
        ::umask(mask);
        EXPECT_EQ(ReadFile(path), "new");
        EXPECT_EQ(FileMode(path), c.expected) << std::oct << FileMode(path);
    }

    const std::string real = folder.Path() + "/real.csv";
    const std::string link = folder.Path() + "/link.csv";
    WriteFile(real, "real");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    const mode_t mask = ::umask(022);
    WriteTextFile(link, "new");
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFile(real), "real");
    EXPECT_EQ(FileMode(real), 0600u);
}
