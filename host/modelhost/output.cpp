#include "host/modelhost/output.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "host/modelhost/cli.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace driver {
namespace {

// A standard stream the process was started without (`>&-`) is given a
// descriptor that refuses writes, so that writing to it fails as a closed
// stream's write does, and no file the run opens takes its number and
// receives what was meant for it.
void HoldClosedStandardStreams() {
#if !defined(_WIN32)
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) ::close(held);
    }
#endif
}

}  // namespace

void CheckedFile::Failed() {
    if (m_error == 0) m_error = errno != 0 ? errno : EIO;
}

CheckedFile::int_type CheckedFile::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CheckedFile::xsputn(const char* s, std::streamsize n) {
    if (m_error != 0) return 0;
    m_wrote = true;
    errno = 0;
    const std::size_t written = std::fwrite(s, 1, static_cast<std::size_t>(n), m_file);
    if (written != static_cast<std::size_t>(n)) Failed();
    return static_cast<std::streamsize>(written);
}

int CheckedFile::sync() {
    if (m_error != 0) return -1;
    errno = 0;
    if (std::fflush(m_file) != 0) Failed();
    return m_error != 0 ? -1 : 0;
}

int CheckedFile::Finish(bool close) {
    sync();
    if (m_error == 0 && std::ferror(m_file)) Failed();  // a write that failed past this buffer
    errno = 0;
    if (close && std::fclose(m_file) != 0 && m_wrote) Failed();
    return m_error;
}

int RunMain(const std::vector<std::string>& args) {
    HoldClosedStandardStreams();
    CheckedFile outFile(stdout), errFile(stderr);
    std::ostream out(&outFile), err(&errFile);
    int status = RunCli(args, out, err);
    if (const int error = outFile.Finish(true); error != 0) {
        err << "modelhost: error writing standard output: " << std::strerror(error) << "\n";
        status = kExitOutputLost;
    }
    if (errFile.Finish(false) != 0) status = kExitOutputLost;
    return status;
}

}  // namespace driver
