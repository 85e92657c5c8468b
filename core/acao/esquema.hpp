// The JSON Schema of one action, given to the model server with every request for
// an action: the server constrains the model's answer to it. The enumeration of
// kinds and the property names are those of the action record.
#pragma once

#include <string_view>

namespace quorvel::acao {

inline constexpr std::string_view ESQUEMA_ACAO = R"json({
  "type": "object",
  "properties": {
    "acao": {
      "enum": [
        "buscar",
        "listar",
        "listar_pastas",
        "adicionar",
        "mover",
        "renomear_favorito",
        "criar_pasta",
        "renomear_pasta",
        "excluir",
        "excluir_pasta",
        "listar_notas",
        "buscar_notas",
        "ver_nota",
        "criar_nota",
        "acrescentar_nota",
        "editar_nota",
        "renomear_nota",
        "excluir_nota",
        "nao_entendi"
      ]
    },
    "url": {
      "type": "string",
      "pattern": "^[^ \"']*$"
    },
    "busca": {
      "type": "string"
    },
    "pasta": {
      "type": "string"
    },
    "pasta_nova_nome": {
      "type": "string"
    },
    "titulo": {
      "type": "string"
    },
    "ordem": {
      "enum": [
        "nome",
        "recentes",
        "antigos",
        "pasta"
      ]
    },
    "nota_busca": {
      "type": "string"
    },
    "nota_titulo": {
      "type": "string"
    },
    "nota_texto": {
      "type": "string"
    },
    "nota_instrucao": {
      "type": "string"
    },
    "resposta": {
      "type": "string"
    }
  },
  "required": [
    "acao"
  ],
  "additionalProperties": false
}
)json";

}  // namespace quorvel::acao
