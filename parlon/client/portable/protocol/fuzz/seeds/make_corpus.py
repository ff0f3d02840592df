#!/usr/bin/env python3
"""Writes the processor target's seed inputs into ../corpus from the text
messages beside this script. Each input is a list of steps: one byte for the
step, one length byte, then the payload (see processor_fuzz.cc). Run from the
source root: python3 parlon/client/portable/protocol/fuzz/seeds/make_corpus.py
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "corpus")
PROTOS = ["parlon/api/conversation.proto",
          "parlon/api/params/client_execution_params.proto"]

DELTA, ANSWER, USER, TOGGLE_INIT, INIT_DONE, JS_RESULT = 0, 1, 2, 3, 4, 5


def encode(message_type, name):
    with open(os.path.join(HERE, name), "rb") as text:
        return subprocess.run(
            ["protoc", "--proto_path=.", "--encode=" + message_type] + PROTOS,
            stdin=text, check=True, capture_output=True).stdout


def delta(name):
    return encode("parlon.api.ConversationDelta", name)


def interaction(name):
    return encode("parlon.api.ClientInteraction", name)


def plan_delta():
    params = encode("parlon.api.params.ClientExecutionParams",
                    "plan_params.textproto")
    text = ('conversation_key: "c1" params_delta { param { key: '
            '"prln.client.execution.params" value { protobuf_type: '
            '"parlon.api.params.ClientExecutionParams" protobuf_data: "%s" } } }'
            % "".join("\\%03o" % b for b in params))
    for i in (11, 12, 13):
        text += (' interaction_delta { interaction_id: %d from_parlon '
                 '{ client_op { client_op_name: "op" } } }' % i)
    return subprocess.run(
        ["protoc", "--proto_path=.", "--encode=parlon.api.ConversationDelta"]
        + PROTOS, input=text.encode(), check=True, capture_output=True).stdout


def steps(*records):
    out = b""
    for step, payload in records:
        assert len(payload) < 256, len(payload)
        out += bytes([step, len(payload)]) + payload
    return out


SEEDS = {
    "batched_answers.bin": lambda: steps(
        (DELTA, delta("batched_delta.textproto")),
        (ANSWER, interaction("ok_result.textproto")),
        (USER, interaction("ok_result.textproto"))),
    "endless_cal_program.bin": lambda: steps(
        (DELTA, delta("endless_cal_delta.textproto")),
        (USER, interaction("keyed_result.textproto")),
        (USER, interaction("keyed_result.textproto"))),
    "whats_next_run.bin": lambda: steps(
        (DELTA, delta("jwn_delta.textproto")),
        (USER, interaction("keyed_result.textproto")),
        (TOGGLE_INIT, b""),
        (INIT_DONE, b""),
        (JS_RESULT, b"")),
    "execution_plan.bin": lambda: steps(
        (DELTA, plan_delta()),
        (ANSWER, interaction("ok_result.textproto")),
        (ANSWER, interaction("ok_result.textproto"))),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, make in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(make())
