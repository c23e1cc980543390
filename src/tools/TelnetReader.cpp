#include "TelnetReader.h"

#include <cstring>

namespace tools {

namespace {

bool isOffered(unsigned char option)
{
    return option == TelnetReader::OptionBinary || option == TelnetReader::OptionEcho ||
           option == TelnetReader::OptionTerminalType;
}

QByteArray command(unsigned char verb, unsigned char option)
{
    const char bytes[] = {char(TelnetReader::IAC), char(verb), char(option)};
    return QByteArray(bytes, 3);
}

} // namespace

QByteArray TelnetReader::answerTo(unsigned char verb, unsigned char option)
{
    switch (verb) {
    case DO:
        return command(isOffered(option) ? WILL : WONT, option);
    case WILL:
        return command(isOffered(option) ? DO : DONT, option);
    default: // WONT and DONT need no answer
        return {};
    }
}

QByteArray TelnetReader::terminalTypeAnswer()
{
    QByteArray answer;
    answer.append(char(IAC)).append(char(SB)).append(char(OptionTerminalType)).append(char(TerminalTypeIs));
    answer.append("DEC-VT100");
    answer.append(char(IAC)).append(char(SE));
    return answer;
}

TelnetReader::Block TelnetReader::read(const QByteArray &data)
{
    Block block;
    const char *bytes = data.constData();
    const qsizetype size = data.size();
    qsizetype p = 0;
    while (p < size) {
        const auto c = static_cast<unsigned char>(bytes[p]);
        switch (m_state) {
        case State::Data: {
            // Plain text runs up to the next IAC; take it in one piece.
            const void *iac = std::memchr(bytes + p, IAC, size_t(size - p));
            const qsizetype end = iac ? static_cast<const char *>(iac) - bytes : size;
            block.text.append(bytes + p, end - p);
            p = end;
            if (iac) {
                m_state = State::Command;
                ++p;
            }
            continue;
        }
        case State::Command:
            if (c == IAC) {
                block.text.append(char(IAC)); // an escaped data byte
                m_state = State::Data;
            } else if (c == SB) {
                m_state = State::SubOption;
            } else if (c >= WILL) {
                m_command = c;
                m_state = State::Option;
            } else {
                m_state = State::Data; // SE, NOP, GA and the rest are dropped without an answer
            }
            break;
        case State::Option: {
            QByteArray answer = answerTo(m_command, c);
            if (!answer.isEmpty())
                block.answers.append(answer);
            m_state = State::Data;
            break;
        }
        case State::SubOption:
            if (c == OptionTerminalType)
                block.answers.append(terminalTypeAnswer());
            m_state = State::SubBody;
            break;
        case State::SubBody:
            if (c == IAC)
                m_state = State::SubBodyCommand;
            break;
        case State::SubBodyCommand:
            if (c == SE) {
                m_state = State::Data;
            } else if (c == IAC) {
                m_state = State::SubBody; // an escaped 255 inside the body
            } else {
                // A server that forgets IAC SE: any other command ends the sub-negotiation and is
                // read as a command, so that the rest of the stream still shows.
                m_state = State::Command;
                continue;
            }
            break;
        }
        ++p;
    }
    return block;
}

} // namespace tools
