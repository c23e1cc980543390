#pragma once

#include <QByteArray>
#include <QList>

namespace tools {

// The telnet layer of the telnet client: splits each block that the server sends into the text to
// show and the answers to the server's option negotiation.
//
// The answers follow one fixed policy: the client will do and lets the server do BINARY, ECHO and
// TERMINAL-TYPE, refuses every other option, says nothing to WONT and DONT, and gives the terminal
// type "DEC-VT100" whenever the server asks in a sub-negotiation. Every request is answered each
// time it comes. A command cut off at the end of a block is kept and finished by the next block,
// and the body of a sub-negotiation is never shown.
class TelnetReader
{
public:
    static constexpr unsigned char IAC = 255;
    static constexpr unsigned char DONT = 254;
    static constexpr unsigned char DO = 253;
    static constexpr unsigned char WONT = 252;
    static constexpr unsigned char WILL = 251;
    static constexpr unsigned char SB = 250;
    static constexpr unsigned char SE = 240;
    static constexpr unsigned char OptionBinary = 0;
    static constexpr unsigned char OptionEcho = 1;
    static constexpr unsigned char OptionTerminalType = 24;
    static constexpr unsigned char TerminalTypeIs = 0;

    struct Block
    {
        QByteArray text;           // bytes to show, 0 to 255 each
        QList<QByteArray> answers; // in the order of the commands, each to be sent by itself
    };

    // Reads one block of received bytes.
    Block read(const QByteArray &data);
    // Forgets a command cut off by the end of the last block (for a new connection).
    void reset() { m_state = State::Data; }

    // The answer to a DO, DONT, WILL or WONT for `option`; empty when there is none.
    static QByteArray answerTo(unsigned char command, unsigned char option);
    // IAC SB TERMINAL-TYPE IS "DEC-VT100" IAC SE.
    static QByteArray terminalTypeAnswer();

private:
    enum class State
    {
        Data,
        Command,        // after IAC
        Option,         // after IAC and a DO, DONT, WILL or WONT
        SubOption,      // after IAC SB
        SubBody,        // inside a sub-negotiation
        SubBodyCommand, // after IAC inside a sub-negotiation
    };

    State m_state = State::Data;
    unsigned char m_command = 0;
};

} // namespace tools
