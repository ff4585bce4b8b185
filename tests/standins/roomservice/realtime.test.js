'use strict';

// The real-time endpoint through a real TLS WebSocket: the token check, start validation, start/stop,
// and notifications shaped by each subscriber's own selection.

const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const WebSocket = require('ws');

const documents = require('./documents.js');
const { startService } = require('./server.js');

let folder;
let ca;
let service;

function control(command, body = {}) {
    const text = JSON.stringify(body);
    return new Promise((resolve, reject) => {
        const req = https.request({
            host: '127.0.0.1', port: service.server.address().port, path: `/control/${command}`, method: 'POST', ca,
            headers: { 'x-control-key': service.options.controlKey, 'Content-Length': Buffer.byteLength(text) },
        }, (res) => {
            let raw = '';
            res.on('data', (c) => { raw += c; });
            res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(raw) }));
        });
        req.on('error', reject);
        req.end(text);
    });
}

// Opens a connection and collects its messages; next(type) waits for the next message of that type.
function open(token, protocol = 'graphql-ws') {
    const header = Buffer.from(JSON.stringify({ Authorization: token, host: 'h' })).toString('base64');
    const url = `wss://127.0.0.1:${service.server.address().port}/graphql/realtime?header=${encodeURIComponent(header)}&payload=e30%3D`;
    const ws = new WebSocket(url, protocol, { ca });
    const messages = [];
    const waiters = [];
    ws.on('message', (data) => {
        messages.push(JSON.parse(data.toString()));
        for (const waiter of waiters.splice(0)) waiter();
    });
    const next = (type) => new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no ${type}`)), 5000);
        const look = () => {
            const index = messages.findIndex((m) => m.type === type);
            if (index >= 0) {
                clearTimeout(timer);
                resolve(messages.splice(index, 1)[0]);
            } else {
                waiters.push(look);
            }
        };
        look();
    });
    const opened = new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
    return { ws, next, opened, messages };
}

function start(conn, id, query, variables, token) {
    conn.ws.send(JSON.stringify({
        id, type: 'start',
        payload: { data: JSON.stringify({ query, variables }), extensions: { authorization: { Authorization: token, host: 'h' } } },
    }));
}

before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'realtime-test-'));
    const cert = path.join(folder, 'cert.pem');
    const key = path.join(folder, 'key.pem');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
        '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
    ca = fs.readFileSync(cert);
    service = await startService(['--cert', cert, '--key', key, '--ka-ms', '200']);
    await control('addToken', { token: 'good', userId: 'u1' });
});

after(() => {
    if (service.realtime) service.realtime.close();
    service.server.close();
    fs.rmSync(folder, { recursive: true, force: true });
});

test('a bad token gets connection_error 401, a good one the ack and ka', async () => {
    const bad = open('wrong');
    await bad.opened;
    bad.ws.send('{"type" : "connection_init" }');
    const refused = await bad.next('connection_error');
    assert.strictEqual(refused.payload.errors[0].errorCode, 401);
    bad.ws.close();

    const good = open('good');
    await good.opened;
    good.ws.send('{"type" : "connection_init" }');
    await good.next('connection_ack');
    await good.next('ka');
    good.ws.close();
});

test('only the graphql-ws sub-protocol is accepted', async () => {
    const other = open('good', 'graphql-transport-ws');
    await assert.rejects(other.opened);
});

test('start is validated, acknowledged and stopped; data follows the selection', async () => {
    const conn = open('good');
    await conn.opened;
    conn.ws.send('{"type" : "connection_init" }');
    await conn.next('connection_ack');

    start(conn, 'bad', 'subscription { nothing }', {}, 'good');
    const invalid = await conn.next('error');
    assert.strictEqual(invalid.id, 'bad');
    assert.strictEqual(invalid.payload.errors[0].errorCode, 400);

    start(conn, 'unauth', documents.ReceiveClientNotification, { clientId: 'me' }, 'wrong');
    assert.strictEqual((await conn.next('error')).payload.errors[0].errorCode, 401);

    start(conn, 'S1', 'subscription S($clientId: ID!) { receiveClientNotification(clientId: $clientId) { type } }',
        { clientId: 'me' }, 'good');
    assert.strictEqual((await conn.next('start_ack')).id, 'S1');
    const published = await control('publish', {
        clientId: 'me', target: 'client', type: 'forceLeaveRoom', payload: { roomId: 'R' },
    });
    assert.strictEqual(published.json.delivered, 1);
    const data = await conn.next('data');
    assert.deepStrictEqual(data.payload, { data: { receiveClientNotification: { type: 'forceLeaveRoom' } } });

    // Another client's notification does not reach this subscriber.
    assert.strictEqual((await control('publish', { clientId: 'other', target: 'client', type: 'x' })).json.delivered, 0);

    conn.ws.send(JSON.stringify({ id: 'S1', type: 'stop' }));
    assert.strictEqual((await conn.next('complete')).id, 'S1');
    assert.strictEqual((await control('publish', {
        clientId: 'me', target: 'client', type: 'forceLeaveRoom', payload: { roomId: 'R' },
    })).json.delivered, 0);
    conn.ws.close();
});

test('room notifications reach only the subscription of that room', async () => {
    const conn = open('good');
    await conn.opened;
    conn.ws.send('{"type" : "connection_init" }');
    await conn.next('connection_ack');
    start(conn, 'R1', documents.ReceiveRoomNotification, { roomId: 'R1', clientId: 'me' }, 'good');
    await conn.next('start_ack');
    const payload = { clientId: 'A', userId: 'uA', nickname: 'Al' };
    assert.strictEqual((await control('publish', { clientId: 'me', target: 'room', roomId: 'R2', type: 'enterUser', payload })).json.delivered, 0);
    assert.strictEqual((await control('publish', { clientId: 'me', target: 'room', roomId: 'R1', type: 'enterUser', payload })).json.delivered, 1);
    const data = await conn.next('data');
    assert.deepStrictEqual(data.payload.data.receiveRoomNotification, {
        roomId: 'R1', clientId: 'me', type: 'enterUser', payload: { userId: 'uA', clientId: 'A', nickname: 'Al', optionalText: null },
    });
    conn.ws.close();
});

test('control: withheld start_ack, errors with a code, a second ack', async () => {
    const conn = open('good');
    await conn.opened;
    conn.ws.send('{"type" : "connection_init" }');
    await conn.next('connection_ack');
    await control('withholdStartAck', { on: true });
    try {
        start(conn, 'W1', documents.ReceiveClientNotification, { clientId: 'held' }, 'good');
        // Once the service holds the subscription, a marker sent after it arrives with no start_ack before.
        for (let i = 0; i < 100; i++) {
            const { json } = await control('realtimeConnections');
            if (json.connections.some((c) => c.subscriptions.some((s) => s.id === 'W1'))) break;
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        await control('rawFrame', { clientId: 'held', text: '{"type":"marker"}' });
        await conn.next('marker');
        assert.ok(!conn.messages.some((m) => m.type === 'start_ack'));
    } finally {
        await control('withholdStartAck', { on: false });
    }
    await control('sendError', { clientId: 'held', type: 'error', id: 'W1', errorCode: 401, message: 'expired' });
    const error = await conn.next('error');
    assert.deepStrictEqual([error.id, error.payload.errors[0].errorCode, error.payload.errors[0].message], ['W1', 401, 'expired']);
    await control('secondAck', { clientId: 'held' });
    await conn.next('connection_ack');
    conn.ws.close();
});

test('refused upgrades fail until the refusal ends; member changes are checked', async () => {
    await control('refuseConnections', { token: 'good', ms: 60000 });
    const refused = open('good');
    const closed = await new Promise((resolve) => refused.ws.on('close', (code) => resolve(code)));
    assert.strictEqual(closed, 1013);
    const counted = await control('refusedUpgrades');
    assert.strictEqual(counted.json.refused, 1);
    await control('refuseConnections', { token: 'good', ms: 0 });
    const again = open('good');
    await again.opened;
    again.ws.close();

    await control('addRoom', { roomId: 'RT', members: [{ clientId: 'c1', userId: 'u1' }] });
    assert.strictEqual((await control('setMember', { roomId: 'RT', clientId: 'c1', roomEnterType: 'odd' })).status, 400);
    assert.strictEqual((await control('setMember', { roomId: 'RT', clientId: 'nobody', isRecording: true })).status, 400);
    assert.strictEqual((await control('setMember', { roomId: 'RT', clientId: 'c1', roomEnterType: 'temporary' })).status, 200);
    assert.strictEqual((await control('room', { roomId: 'RT' })).json.room.members[0].roomEnterType, 'temporary');
    assert.strictEqual((await control('removeMember', { roomId: 'RT', clientId: 'c1' })).json.removed, true);
    assert.strictEqual((await control('removeMember', { roomId: 'RT', clientId: 'c1' })).json.removed, false);
    assert.strictEqual((await control('failGetRoom', {})).status, 400);
    assert.strictEqual((await control('config', { ticketTimeoutMs: -1 })).status, 400);
});
