'use strict';

// The local room service through its real HTTPS port: the schema takes every document of the room
// client, tokens gate every request, the service's own checks answer with the error entries the
// client maps, mutations publish notifications, and the control endpoint needs its key.

const assert = require('node:assert');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { test, before, after } = require('node:test');
const { buildSchema, parse, validate } = require('graphql');

const documents = require('./documents.js');
const { startService } = require('./server.js');

let folder;
let certPath;
let keyPath;
let child;
let port;
let controlKey;

function makeCertificate(dir) {
    const cert = path.join(dir, 'cert.pem');
    const key = path.join(dir, 'key.pem');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
        '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost'],
    { stdio: 'ignore' });
    return { cert, key };
}

function post(pathName, body, headers = {}, rawBody = null) {
    const text = rawBody !== null ? rawBody : JSON.stringify(body);
    return new Promise((resolve, reject) => {
        const req = https.request({
            host: '127.0.0.1', port, path: pathName, method: 'POST', ca: fs.readFileSync(certPath),
            headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text), ...headers },
        }, (res) => {
            const chunks = [];
            res.on('data', (c) => chunks.push(c));
            res.on('end', () => {
                const raw = Buffer.concat(chunks).toString('utf8');
                let json = null;
                try { json = JSON.parse(raw); } catch (e) { json = null; }
                resolve({ status: res.statusCode, json, raw });
            });
        });
        req.on('error', reject);
        req.end(text);
    });
}

const control = (command, body = {}) => post(`/control/${command}`, body, { 'x-control-key': controlKey });
const graphql = (token, query, variables) => post('/graphql', { query, variables }, token ? { Authorization: token } : {});

before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'roomservice-test-'));
    ({ cert: certPath, key: keyPath } = makeCertificate(folder));
    child = spawn(process.execPath, [path.join(__dirname, 'server.js'), '--cert', certPath, '--key', keyPath],
        { stdio: ['ignore', 'pipe', 'inherit'] });
    const first = await new Promise((resolve, reject) => {
        const lines = readline.createInterface({ input: child.stdout });
        lines.once('line', resolve);
        child.once('exit', (code) => reject(new Error(`service ended with ${code}`)));
    });
    const announced = JSON.parse(first);
    assert.deepStrictEqual(Object.keys(announced), ['port', 'controlKey']);
    ({ port, controlKey } = announced);
    assert.ok(Number.isInteger(port) && port > 0);
    assert.match(controlKey, /^[0-9a-f]{32}$/);
    await control('addToken', { token: 'tok-owner', userId: 'owner', nickname: 'Owner', roomCapacity: 2 });
    await control('addToken', { token: 'tok-guest', userId: 'guest', nickname: 'Guest' });
});

after(() => {
    if (child) child.kill('SIGTERM');
    fs.rmSync(folder, { recursive: true, force: true });
});

test('every document of the room client validates against the schema', () => {
    const schema = buildSchema(fs.readFileSync(path.join(__dirname, 'schema.graphql'), 'utf8'));
    assert.strictEqual(Object.keys(documents).length, 19);
    for (const [name, text] of Object.entries(documents)) {
        assert.deepStrictEqual(validate(schema, parse(text)).map((e) => e.message), [], name);
    }
});

test('validation refuses a document the schema does not have', async () => {
    const res = await control('validate', { query: 'query { nothing }' });
    assert.strictEqual(res.status, 200);
    assert.strictEqual(res.json.errors.length, 1);
    const answer = await graphql('tok-owner', 'mutation { createRoom(input: {description: true, name: "x"}) { about { roomId } } }', {});
    assert.strictEqual(answer.status, 200);
    assert.strictEqual(answer.json.errors[0].errorType, 'ValidationError');
});

test('requests without a valid token get HTTP 401', async () => {
    await control('addToken', { token: 'tok-revoked', userId: 'gone' });
    assert.strictEqual((await control('revokeToken', { token: 'tok-revoked' })).json.revoked, true);
    for (const token of [null, 'unknown-token', 'tok-revoked']) {
        const res = await graphql(token, documents.GetRoom, { roomId: 'x' });
        assert.strictEqual(res.status, 401, String(token));
    }
});

test('the control endpoint needs its key and answers unknown commands with 404', async () => {
    assert.strictEqual((await post('/control/requests', {}, {})).status, 403);
    assert.strictEqual((await post('/control/requests', {}, { 'x-control-key': 'wrong' })).status, 403);
    assert.strictEqual((await control('noSuchCommand')).status, 404);
});

test('service checks answer with the error entries the client maps', async () => {
    const roomId = (await control('addRoom', { ownerUserId: 'owner', password: 'pw', maxMemberCount: 1 })).json.roomId;
    const offline = (await control('addRoom', { ownerUserId: 'owner', roomStatus: 'offline' })).json.roomId;
    const blocked = (await control('addRoom', { ownerUserId: 'owner', blockedUserIds: ['guest'] })).json.roomId;
    const enter = (id, clientId, password) => graphql('tok-guest', documents.EnterRoom,
        { input: { roomId: id, clientId, password, version: 2, roomEnterType: 'normal', optionalText: '' } });
    const cases = [
        [enter('no-such-room', 'c1', ''), 'notExistRoom'],
        [enter(roomId, 'c1', 'wrong'), 'passwordsDoNotMatch'],
        [enter(offline, 'c1', ''), 'roomIsOffline'],
        [enter(blocked, 'c1', ''), 'blockedByUser'],
    ];
    for (const [pending, message] of cases) {
        const res = await pending;
        assert.strictEqual(res.status, 200);
        assert.strictEqual(res.json.errors[0].message, message);
    }
    assert.strictEqual((await enter(roomId, 'c1', 'pw')).json.errors, undefined);
    assert.strictEqual((await enter(roomId, 'c1', 'pw')).json.errors[0].message, 'alreadyEntered');
    assert.strictEqual((await enter(roomId, 'c2', 'pw')).json.errors[0].message, 'roomIsFull');

    const create = (name) => graphql('tok-owner', documents.CreateRoom, { input: { name, maxMemberCount: 6 } });
    // The owner already has three rooms and a capacity of two.
    assert.strictEqual((await create('one')).json.errors[0].message, 'exceedsMyRoomCapacity');
});

test('the request list masks passwords', async () => {
    await control('clearRequests');
    await graphql('tok-guest', documents.EnterRoom, { input: { roomId: 'r', clientId: 'c', password: 'hunter2' } });
    const listed = JSON.stringify((await control('requests')).json);
    assert.ok(!listed.includes('hunter2'));
    assert.ok(listed.includes('********'));
});

test('a queued answer is served once for its operation', async () => {
    await control('queueAnswer', { operation: 'GetRoom', status: 500, bodyText: 'broken' });
    const first = await graphql('tok-guest', documents.GetRoom, { roomId: 'x' });
    assert.strictEqual(first.status, 500);
    assert.strictEqual(first.raw, 'broken');
    const second = await graphql('tok-guest', documents.GetRoom, { roomId: 'x' });
    assert.strictEqual(second.json.errors[0].message, 'notExistRoom');
});

test('mutations publish one notification per recipient on the bus', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'roomservice-bus-'));
    const { cert, key } = makeCertificate(dir);
    const service = await startService(['--cert', cert, '--key', key]);
    try {
        const { state, bus } = service;
        const events = [];
        bus.on('notify', (event) => events.push(event));
        state.addToken({ token: 't', userId: 'u1', nickname: 'N1' });
        const room = state.addRoom({ ownerUserId: 'u1', members: [{ clientId: 'a', userId: 'u0' }] });
        const rootValue = require('./resolvers.js').makeRootValue(state, bus, service.options);
        const context = { account: state.authorize('t') };
        rootValue.enterRoom({ input: { roomId: room.roomId, clientId: 'b', optionalText: 'hi' } }, context);
        const entered = events.filter((e) => e.value.type === 'enterUser');
        assert.deepStrictEqual(entered.map((e) => [e.clientId, e.field, e.value.clientId]),
            [['a', 'receiveRoomNotification', 'a']]);
        assert.strictEqual(entered[0].value.payload.clientId, 'b');
        const tickets = events.filter((e) => e.value.type === 'connectionRequest');
        assert.deepStrictEqual(tickets.map((e) => e.clientId), ['a', 'b']);
        assert.deepStrictEqual(tickets[0].value.payload.clientIds, ['a', 'b']);
        assert.strictEqual(tickets[0].field, 'receiveClientNotification');

        events.length = 0;
        rootValue.sendClientInfo({ input: { roomId: room.roomId, clientId: 'b', destinationClientId: 'a', message: 'm' } }, context);
        assert.deepStrictEqual(events.map((e) => [e.clientId, e.value.type, e.value.payload.fromClientId]),
            [['a', 'client', 'b']]);

        events.length = 0;
        rootValue.leaveRoom({ input: { roomId: room.roomId, clientId: 'b' } }, context);
        assert.deepStrictEqual(events.map((e) => [e.clientId, e.value.type]), [['a', 'leaveUser']]);
    } finally {
        service.server.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
});

test('a client holds at most one open ticket; silent members expire', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'roomservice-tickets-'));
    const { cert, key } = makeCertificate(dir);
    const service = await startService(['--cert', cert, '--key', key, '--member-expiry-ms', '600000']);
    try {
        const { state, bus } = service;
        const events = [];
        bus.on('notify', (event) => events.push(event));
        state.addToken({ token: 't', userId: 'u1' });
        const room = state.addRoom({ ownerUserId: 'u1', members: [{ clientId: 'a' }, { clientId: 'b' }] });
        const rootValue = require('./resolvers.js').makeRootValue(state, bus, service.options);
        const context = { account: state.authorize('t') };
        const tickets = () => events.filter((e) => e.value.type === 'connectionRequest');
        rootValue.enterRoom({ input: { roomId: room.roomId, clientId: 'c' } }, context);
        // (a, c) is issued to both; (b, c) waits for c.
        assert.deepStrictEqual(tickets().map((e) => e.clientId), ['a', 'c']);
        const first = tickets()[0].value.payload.connectionTicketId;
        assert.strictEqual(tickets()[1].value.payload.connectionTicketId, first);
        const report = (clientId, ticketId, op) =>
            rootValue[op]({ input: { clientId, roomId: room.roomId, connectionTicketId: ticketId } }, context);
        report('a', first, 'createConnectionComplete');
        assert.strictEqual(tickets().length, 2);  // c is still busy
        report('c', first, 'cancelConnectionComplete');
        assert.deepStrictEqual(tickets().map((e) => e.clientId), ['a', 'c', 'b', 'c']);
        const second = tickets()[2].value.payload.connectionTicketId;

        // A reconnection ticket for a busy pair waits too; a failed report frees the end.
        rootValue.reconnectionTicket({ input: { clientId: 'a', roomId: room.roomId, partnerClientId: 'c',
            connectionRequestType: 'video' } }, context);
        assert.strictEqual(tickets().length, 4);
        report('c', second, 'failedConnectionTicket');
        assert.strictEqual(tickets().length, 6);
        assert.deepStrictEqual(tickets()[4].value.payload.clientIds, ['a', 'c']);
        assert.strictEqual(tickets()[4].value.payload.connectionRequestType, 'video');

        // UpdateKeepAlive refreshes; a silent member is removed with leaveUser to the others.
        const now = Date.now();
        for (const m of room.members) m.lastKeepAliveMs = now - 1000;
        rootValue.updateKeepAlive({ input: { clientId: 'a', roomId: room.roomId } }, context);
        events.length = 0;
        rootValue.expireMembers(Date.now(), 500);
        assert.deepStrictEqual(room.members.map((m) => m.clientId), ['a']);
        assert.deepStrictEqual(events.filter((e) => e.value.type === 'leaveUser').map((e) => [e.clientId, e.value.payload.clientId]),
            [['a', 'b'], ['c', 'b'], ['a', 'c']]);
    } finally {
        service.server.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
});

// Both orders over one table: who gets which tickets when c enters a room of a and b, when a pair is
// asked for again while its ticket is open at both ends (a crossing) and after one end cancelled it.
test('ticket orders: one open ticket per client, or every pair at once', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'roomservice-orders-'));
    const { cert, key } = makeCertificate(dir);
    const cases = [
        { order: 'one-at-a-time', onEntry: ['a', 'c'], afterCancel: ['a', 'c', 'b', 'c'] },
        { order: 'all-at-once', onEntry: ['a', 'c', 'b', 'c'], afterCancel: ['a', 'c', 'b', 'c', 'c', 'a'] },
    ];
    const services = [];
    try {
        for (const c of cases) {
            const service = await startService(['--cert', cert, '--key', key, '--member-expiry-ms', '600000',
                '--ticket-order', c.order]);
            services.push(service);
            const { state, bus } = service;
            const events = [];
            const listener = (event) => events.push(event);
            bus.on('notify', listener);
            state.addToken({ token: 't', userId: 'u1' });
            const room = state.addRoom({ ownerUserId: 'u1', members: [{ clientId: 'a' }, { clientId: 'b' }] });
            const rootValue = require('./resolvers.js').makeRootValue(state, bus, service.options);
            const context = { account: state.authorize('t') };
            const tickets = () => events.filter((e) => e.value.type === 'connectionRequest');
            const ask = (clientId, partnerClientId) => rootValue.reconnectionTicket({ input: {
                clientId, roomId: room.roomId, partnerClientId, connectionRequestType: 'sound' } }, context);
            rootValue.enterRoom({ input: { roomId: room.roomId, clientId: 'c' } }, context);
            assert.deepStrictEqual(tickets().map((e) => e.clientId), c.onEntry, c.order);
            const first = tickets()[0].value.payload.connectionTicketId;
            // a and c ask for each other while (a, c)'s ticket is open at both ends: that ticket answers.
            ask('a', 'c');
            ask('c', 'a');
            assert.deepStrictEqual(tickets().map((e) => e.clientId), c.onEntry, c.order);
            // c gives the ticket up: the one-ticket order now sends (b, c); all at once, nothing comes
            // again until a pair is asked for, and then a new ticket.
            rootValue.cancelConnectionComplete({ input: { clientId: 'c', roomId: room.roomId,
                connectionTicketId: first } }, context);
            ask('c', 'a');
            const ids = tickets().map((e) => e.value.payload.connectionTicketId);
            assert.deepStrictEqual(tickets().map((e) => e.clientId), c.afterCancel, c.order);
            assert.strictEqual(new Set(ids).size, ids.length / 2, `${c.order}: each ticket once per end`);
            bus.off('notify', listener);
        }
    } finally {
        for (const service of services) service.server.close();
        fs.rmSync(dir, { recursive: true, force: true });
    }
});

test('the ticket order is chosen by option or control and refuses anything else', async () => {
    assert.throws(() => startService(['--cert', 'x', '--key', 'y', '--ticket-order', 'random']), /ticket-order/);
    assert.strictEqual((await control('config', {})).json.ticketOrder, 'one-at-a-time');
    assert.strictEqual((await control('config', { ticketOrder: 'all-at-once' })).json.ticketOrder, 'all-at-once');
    assert.notStrictEqual((await control('config', { ticketOrder: 'sometimes' })).status, 200);
    assert.strictEqual((await control('config', { ticketOrder: 'one-at-a-time' })).json.ticketOrder, 'one-at-a-time');
});

test('the member expiry option takes positive whole numbers', () => {
    assert.throws(() => startService(['--cert', 'x', '--key', 'y', '--member-expiry-ms', '0']), /member-expiry-ms/);
});

test('collecting garbage on a period needs a whole number and the collector exposed', () => {
    assert.throws(() => startService(['--cert', 'x', '--key', 'y', '--collect-every-ms', 'soon']), /collect-every-ms/);
    if (typeof global.gc !== 'function') {
        assert.throws(() => startService(['--cert', 'x', '--key', 'y', '--collect-every-ms', '1000']), /expose-gc/);
    }
});
