// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cctype>

namespace scenetool {
namespace {

// Arguments are bytes (a file name need not be UTF-8): each byte stands for one character on the way
// through the parser and is given back as it was. Only the option names need reading, and they are
// ASCII.
QString Text(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
std::string Bytes(const QString& text) { return text.toLatin1().toStdString(); }

bool IsHelp(const std::string& argument) { return argument == "-h" || argument == "--help"; }

// The argument as the user typed it that names the option the parser could not place.
std::string GivenArgument(const std::vector<std::string>& arguments, const QString& name) {
    for (const std::string& argument : arguments) {
        if (argument == "--") break;
        const std::string bare = argument.substr(0, argument.find('='));
        const std::size_t nameStart = bare.find_first_not_of('-');
        if (nameStart > 0 && nameStart != std::string::npos && Text(bare.substr(nameStart)) == name)
            return bare;
    }
    return "--" + Bytes(name);
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments,
                               const std::vector<OptionSpec>& options) {
    QCommandLineParser parser;
    // "-fps 10" reads as "--fps 10"; letters are never bundled, so an unknown option is named whole.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    for (const OptionSpec& option : options) {
        QCommandLineOption qtOption(Text(option.name));
        if (!option.valueName.empty()) qtOption.setValueName(Text(option.valueName));
        parser.addOption(qtOption);
    }
    QStringList list{QStringLiteral("scenetool")};  // the parser skips the program name
    for (const std::string& argument : arguments) list << Text(argument);

    ParsedArguments parsed;
    if (!parser.parse(list)) {
        // Asking for help is answered even when the rest of the line is wrong.
        for (const std::string& argument : arguments) {
            if (argument == "--") break;
            if (IsHelp(argument)) {
                parsed.help = true;
                return parsed;
            }
        }
        if (!parser.unknownOptionNames().isEmpty())
            throw UsageError{"unknown option " +
                             GivenArgument(arguments, parser.unknownOptionNames().front())};
        // The parser's only other complaint: the last argument is an option that needs a value.
        for (const OptionSpec& option : options) {
            if (!option.valueName.empty() && !arguments.empty() &&
                GivenArgument({arguments.back()}, Text(option.name)) == arguments.back()) {
                throw UsageError{arguments.back() + " needs a value (" + option.valueName + ")"};
            }
        }
        // Such as "Unexpected value after '--json'.": worded like our own messages.
        std::string message = Bytes(parser.errorText());
        if (!message.empty() && message.back() == '.') message.pop_back();
        if (!message.empty())
            message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        throw UsageError{message};
    }
    parsed.help = parser.isSet(QStringLiteral("help"));
    for (const OptionSpec& option : options) {
        const QString name = Text(option.name);
        if (!parser.isSet(name)) continue;
        if (option.valueName.empty()) {
            parsed.flags.insert("--" + option.name);
        } else {
            const QStringList values = parser.values(name);
            parsed.options["--" + option.name] = Bytes(values.constLast());
            for (const QString& value : values) parsed.repeated["--" + option.name].push_back(Bytes(value));
        }
    }
    for (const QString& operand : parser.positionalArguments()) parsed.positional.push_back(Bytes(operand));
    return parsed;
}

}  // namespace scenetool
