// modelhost's standard output and error: every byte written reaches its
// file, or the run says so and fails. A write that fails for want of room
// (a full disk, /dev/full), on a closed stream or at the close is noticed
// as it happens, not left to the exit.
#pragma once
#include <cstdio>
#include <streambuf>
#include <string>
#include <vector>

namespace driver {

// A stream buffer writing through a stdio file (its buffering, and on
// Windows its line ends, as they are) that remembers the first write,
// flush or close that failed and why. After a failure it writes nothing
// more: the stream on it goes bad.
class CheckedFile : public std::streambuf {
public:
    explicit CheckedFile(std::FILE* file) : m_file(file) {}
    // Flushes the file and, when `close`, closes it (a close of a file
    // nothing was written to is not checked: a closed stream may well be
    // left so). The errno of the first failure, 0 when every byte reached
    // the file.
    int Finish(bool close);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void Failed();
    std::FILE* m_file;
    int m_error = 0;
    bool m_wrote = false;
};

// modelhost's main: RunCli on the process's standard output and error,
// then both flushed and standard output closed. Output that did not reach
// its file is exit status 3, with one line on standard error naming the
// stream and the reason ("modelhost: error writing standard output: No
// space left on device"); where standard error itself fails the line is
// lost, but the status still says so.
int RunMain(const std::vector<std::string>& args);

}  // namespace driver
