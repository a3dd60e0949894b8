// What the built-in command interpreter needs of the system it runs on: the current
// directory, a walk of the files that match a pattern, output files for ">", and the
// two standard channels. Each platform gives one; the interpreter itself stays the
// same everywhere.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace glypher::platform {

// Where the interpreter's bytes go: standard output, standard error or a file of ">".
class InterpreterOutput {
public:
    virtual ~InterpreterOutput() = default;
    // Writes all bytes; a failure (a full disk, a closed pipe) loses them quietly,
    // as the output has nowhere else to go.
    virtual void write(std::string_view bytes) = 0;
};

// Gathers the bytes in a string, for output that is captured.
class StringInterpreterOutput : public InterpreterOutput {
public:
    explicit StringInterpreterOutput(std::string& text) : text_(text) {}
    void write(std::string_view bytes) override { text_.append(bytes); }

private:
    std::string& text_;
};

// One file that a walk found.
struct MatchedFile {
    std::string_view dosPath;  // "C:\SUB\glypher.ctl": valid during the visit only
    bool hidden = false;       // a hidden file (on POSIX, a name beginning with ".")
    bool readOnly = false;
};

using MatchedFileVisitor = std::function<void(const MatchedFile&)>;

// The same, kept with its path by a walk until it hands its matches over in order.
struct KeptMatchedFile {
    std::string dosPath;
    bool hidden = false;
    bool readOnly = false;
    MatchedFile view() const { return MatchedFile{dosPath, hidden, readOnly}; }
};

class InterpreterHost {
public:
    virtual ~InterpreterHost() = default;

    // The current drive and directory in DOS form ("C:\BBS\DATA", "C:\" at the root);
    // nothing when the current directory has gone.
    virtual std::optional<std::string> currentDirectory() const = 0;

    // Visits the regular files in the DOS directory `directory` ("X:\BBS\", "..\",
    // "X:", empty for the current one) whose names match the DOS wildcards of
    // `namePattern`: a directory's files by name (byte order), then, with subtree, each
    // subdirectory the same way, by name; links to directories are not followed and
    // unreadable directories are passed over. Visits nothing when the directory does
    // not exist. tooManyOpenFiles, with nothing visited, when the walk could have no
    // handle to list a directory with and held none of its own to give back: a list
    // with that directory left out could name the wrong file first.
    [[nodiscard]] virtual DosError walkMatchingFiles(const std::string& directory, const std::string& namePattern, bool subtree,
                                   const MatchedFileVisitor& visit) const = 0;

    // Creates the file of a DOS name, or truncates it, for ">"; nothing, and an error,
    // when the name cannot be made an ordinary writable file (a link, a directory, a
    // device, a read-only file, a missing directory: accessDenied) or no handle can be
    // had for it (tooManyOpenFiles). The file is closed when the result goes.
    using CreatedOutput = Result<std::unique_ptr<InterpreterOutput>>;
    virtual CreatedOutput createOutputFile(const std::string& name) = 0;

    virtual InterpreterOutput& standardOutput() = 0;
    virtual InterpreterOutput& standardError() = 0;
};

}  // namespace glypher::platform
