#!/usr/bin/python3
"""Mints a debug-mode token the way a developer's issuing tool does, from a deployment file.

Usage: mint_debug_token.py DEPLOYMENT_FILE YYYYMMDD [--wrong-code | --long]
The token is Base64 of AES-256-CTR (openssl enc) over the 8 digits and the Base64 of HMAC-SHA-256
over the salt and the digits, keyed by the padded cipher key and one more byte. --wrong-code flips one
bit of the code; --long pads the plaintext past 128 bytes. Prints the token on one line.
"""

import base64
import hashlib
import hmac
import json
import subprocess
import sys


def main():
    deployment = json.load(open(sys.argv[1], encoding="utf-8"))
    day = sys.argv[2].encode()
    mode = sys.argv[3] if len(sys.argv) > 3 else ""
    key = deployment["debug_mode_key"].encode().ljust(32, b"\0")
    mac_key = key + bytes.fromhex(deployment["debug_mode_mac_byte"])
    code = bytearray(hmac.new(mac_key, deployment["debug_mode_salt"].encode() + day, hashlib.sha256).digest())
    if mode == "--wrong-code":
        code[0] ^= 1
    plain = day + base64.b64encode(bytes(code))
    if mode == "--long":
        plain += b"=" * 100
    sealed = subprocess.run(
        ["openssl", "enc", "-aes-256-ctr", "-nosalt", "-K", key.hex(), "-iv", deployment["debug_mode_iv"]],
        input=plain, capture_output=True, check=True).stdout
    print(base64.b64encode(sealed).decode())


if __name__ == "__main__":
    main()
