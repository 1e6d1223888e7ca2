// The kind of a message a server shows its users (information, warning, error). Shared by the
// media records and the server commands.
#pragma once

#include <cstdint>

enum TTipoMensagemServidor : std::uint8_t { tmInformacao, tmAtencao, tmErro };
